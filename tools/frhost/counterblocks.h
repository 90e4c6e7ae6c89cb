#pragma once

#include "tools/frhost/answers.h"
#include "tools/frhost/hostclient.h"

#include <array>
#include <optional>
#include <string>

namespace frhost {

// The four totals of the counter commands (54 to 57): how each is read and
// decoded, so that the command line and the service show the same blocks
// under the same names. decode's prefix starts every field's name.
struct CounterBlockKind {
    const char* name;
    CallResult (HostClient::*read)();
    std::optional<Fields> (*decode)(const Bytes& data, const std::string& prefix);
};

inline const std::array<CounterBlockKind, 4>& counterBlockKinds() {
    static const std::array<CounterBlockKind, 4> kinds = {{
        {"shift", &HostClient::readShiftBlock,
         [](const Bytes& d, const std::string& prefix) {
             return decodeCounterBlock(d, prefix, "shiftNumber");
         }},
        {"registration", &HostClient::readRegistrationBlock,
         [](const Bytes& d, const std::string& prefix) {
             return decodeCounterBlock(d, prefix, "shiftsOpened");
         }},
        {"archive", &HostClient::readArchiveBlock,
         [](const Bytes& d, const std::string& prefix) {
             return decodeCounterSummary(d, prefix, "shiftNumber");
         }},
        {"sections", &HostClient::readSectionTotals, &decodeSectionTotals},
    }};
    return kinds;
}

}  // namespace frhost
