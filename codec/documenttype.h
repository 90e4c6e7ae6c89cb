#pragma once

#include <cstdint>

// The kind of a fiscal document: the first byte of its stored form and of
// its descriptor.
enum class DocumentType : std::uint8_t {
    Registration = 1,
    ShiftClose = 2,
    Receipt = 3,
    ArchiveClose = 4,
    CashIn = 5,
    CashOut = 6,
    ShiftOpen = 7,
};

inline constexpr std::uint8_t toByte(DocumentType type) {
    return static_cast<std::uint8_t>(type);
}

// Whether byte names one of the seven types.
inline constexpr bool isDocumentType(std::uint8_t byte) {
    return byte >= toByte(DocumentType::Registration) && byte <= toByte(DocumentType::ShiftOpen);
}
