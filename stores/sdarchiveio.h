#pragma once

#include "codec/bytes.h"
#include "platform/boardfile.h"
#include "records/docdescriptor.h"

#include <cstdint>

// What the files of SdArchive share: fixed-width reads and writes of the
// archive file and the few facts of the card they all need.
namespace sdarchiveio {

inline constexpr std::uint64_t kUnitBytes = 32768;
// FAT32 keeps a file's size in 32 bits.
inline constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;

inline bool readU32(platform::BoardFile& file, std::int64_t at, std::uint32_t& out) {
    std::uint8_t bytes[4];
    if (!file.readAt(at, bytes, sizeof bytes)) {
        return false;
    }
    out = le::get32(bytes);
    return true;
}

inline bool writeU32(platform::BoardFile& file, std::int64_t at, std::uint32_t value) {
    std::uint8_t bytes[4];
    le::put32(bytes, value);
    return file.writeAt(at, bytes, sizeof bytes);
}

template <typename Record>
bool writeRecord(platform::BoardFile& file, std::int64_t at, const Record& record) {
    return file.writeAt(at, record.bytes().data(), record.bytes().size());
}

// Whether the descriptor in the last document slot names a document.
inline bool holdsDocument(const DocDescriptor& d) {
    return d.number() != 0 || d.dataLength() != 0 || d.shift() != 0 || d.dataOffset() != 0;
}

}  // namespace sdarchiveio
