#pragma once

#include "codec/bytes.h"
#include "records/counterblock.h"
#include "records/docdescriptor.h"
#include "records/modeldata.h"
#include "records/regdata.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The two files besides the card's that an audit may bring: a dump of the
// register's EEPROM and a copy of its internal storage.
namespace frarchive {

// The EEPROM's 4096 bytes: the factory record, the registration record and
// the device key.
struct EepromImage {
    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kRegDataAt = 48;
    static constexpr std::size_t kKeyAt = 4080;
    static constexpr std::size_t kKeySize = 16;
    static constexpr std::ptrdiff_t kModelNameAt = 12;

    ModelData model;
    RegData reg;
    Bytes key;
    // An erased key reads as 0xFF everywhere: the register draws one at its
    // next start.
    bool keyErased = false;

    // Nothing, with the reason, for content of another size.
    static std::optional<EepromImage> parse(const std::string& content, std::string& error);
};

// The internal storage: 470-byte records of a descriptor and a counter
// block, oldest first.
struct StorageImage {
    struct Record {
        DocDescriptor descriptor;
        CounterBlock block;
    };
    static constexpr std::size_t kRecordSize = DocDescriptor::kSize + CounterBlock::kSize;

    std::vector<Record> records;
    // Bytes after the last whole record.
    std::size_t tailBytes = 0;

    static StorageImage parse(const std::string& content);

    // The records a new archive of this base was created from: those up to
    // and including the base's document.
    std::size_t recordsUpTo(std::uint32_t base) const;
    // As a new archive sums them: the totals since the last registration or
    // archive close, with the newest record's cash, and the totals since the
    // last archive close, over the first count records.
    CounterBlock sumSinceLastReset(std::size_t count) const;
    CounterSummary sumSinceArchiveClose(std::size_t count) const;
};

}  // namespace frarchive
