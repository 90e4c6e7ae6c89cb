#pragma once

#include "codec/commandcode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// One kind of document as the host link knows it: the command that begins
// it, the command that ends (and stores) it, and its name in the tools'
// commands and messages.
struct DocumentKind {
    DocumentType type;
    std::uint8_t beginCode;
    std::uint8_t endCode;
    std::string_view name;
};

// The one table of document kinds, in the order of their type bytes.
inline constexpr std::array<DocumentKind, 7> kDocumentKinds{{
    {DocumentType::Registration, CommandCode::kBeginRegistration, CommandCode::kEndRegistration,
     "registration"},
    {DocumentType::ShiftClose, CommandCode::kBeginShiftClose, CommandCode::kEndShiftClose,
     "shift-close"},
    {DocumentType::Receipt, CommandCode::kBeginReceipt, CommandCode::kEndReceipt, "receipt"},
    {DocumentType::ArchiveClose, CommandCode::kBeginArchiveClose, CommandCode::kEndArchiveClose,
     "archive-close"},
    {DocumentType::CashIn, CommandCode::kBeginCashIn, CommandCode::kEndCashIn, "cash-in"},
    {DocumentType::CashOut, CommandCode::kBeginCashOut, CommandCode::kEndCashOut, "cash-out"},
    {DocumentType::ShiftOpen, CommandCode::kBeginShiftOpen, CommandCode::kEndShiftOpen,
     "shift-open"},
}};

inline constexpr bool documentKindsInTypeOrder() {
    for (std::size_t i = 0; i < kDocumentKinds.size(); ++i) {
        if (toByte(kDocumentKinds[i].type) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(documentKindsInTypeOrder(), "documentKind() finds a kind by its type byte");

inline constexpr const DocumentKind& documentKind(DocumentType type) {
    return kDocumentKinds[toByte(type) - 1u];
}

// The kind that a begin or an end command belongs to, nothing for any other
// command.
inline constexpr const DocumentKind* documentKindOfCommand(std::uint32_t code) {
    for (const DocumentKind& kind : kDocumentKinds) {
        if (code == kind.beginCode || code == kind.endCode) {
            return &kind;
        }
    }
    return nullptr;
}

inline constexpr bool isDocumentBegin(std::uint32_t code) {
    const DocumentKind* kind = documentKindOfCommand(code);
    return kind != nullptr && kind->beginCode == code;
}

// Whether the command ends a document: the one whose answer tells whether
// a fiscal document was stored.
inline constexpr bool isDocumentEnd(std::uint32_t code) {
    const DocumentKind* kind = documentKindOfCommand(code);
    return kind != nullptr && kind->endCode == code;
}
