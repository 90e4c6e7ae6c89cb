#pragma once

#include "codec/bytes.h"
#include "tools/frhost/hostclient.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace frhost {

// The reports of command 177.
enum class ReportKind : std::uint8_t {
    X = 1,
    SinceRegistration = 2,
    Archive = 3,
    XWithSections = 4,
    Period = 5,
    ShiftRange = 6,
};

// "x", "x-sections", "registration", "archive", "period", "shifts".
std::optional<ReportKind> parseReportKind(const std::string& word);

// The typed calls of the reports. Each answers as HostClient::call does.
// The kinds without parameters: X, XWithSections, SinceRegistration, Archive.
CallResult printReport(HostClient& client, const CashierLogin& login, ReportKind kind);
// From and to in seconds since the epoch; the register takes them in either
// order.
CallResult printPeriodReport(HostClient& client, const CashierLogin& login, std::uint32_t from,
                             std::uint32_t to);
CallResult printShiftRangeReport(HostClient& client, const CashierLogin& login, std::uint16_t first,
                                 std::uint16_t last);
CallResult printDocumentCopy(HostClient& client, const CashierLogin& login, std::uint32_t number);
// Without from, the tape of the whole shift.
CallResult printControlTape(HostClient& client, const CashierLogin& login,
                            std::optional<std::uint32_t> from = std::nullopt);

// The number of the last receipt that a failed control tape printed
// completely (0 when none); nothing when the answer carries none.
std::optional<std::uint32_t> lastReceiptPrinted(const Answer& answer);
// What the operator does next after a failed control tape: change the paper
// and repeat from the receipt after the last one printed. Empty when the
// answer says nothing of the kind.
std::string controlTapeHint(const Answer& answer);

// One report command of the command line, parsed: "report KIND [ARGS]",
// "copy NUMBER", "control-tape [FROM]". Dates are local, as "YYYY-MM-DD
// HH:MM:SS".
struct ReportCommand {
    std::function<CallResult(HostClient&, const CashierLogin&)> run;
    bool controlTape = false;
};
bool isReportCommand(const std::string& command);
std::optional<ReportCommand> parseReportCommand(const std::string& command,
                                                const std::vector<std::string>& positional,
                                                std::ostream& err);

}  // namespace frhost
