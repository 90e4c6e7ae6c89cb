#pragma once

// Decoders: the bytes of the register's answers as fields.

#include "codec/bytes.h"
#include "tools/frhost/documents.h"
#include "tools/frhost/fields.h"
#include "tools/frhost/writtenvalues.h"

#include <cstdint>
#include <optional>
#include <string>

namespace frhost {

// An answer that carries no data: no fields; any data is of unexpected shape.
std::optional<Fields> nothingToShow(const Bytes& data);

// Decoders of the answers to the link's own commands; empty when the data
// does not have the command's shape.
std::optional<Fields> decodeVersion(const Bytes& data);
std::optional<Fields> decodeRegisterStatus(const Bytes& data);
// The status flags of a register status answer (0x30).
std::optional<std::uint16_t> statusFlags(const Bytes& data);
// The printer's sensors as the status flags give them: printerResponding,
// paperNearEnd and paperOut, each true or false.
Fields printerSensors(std::uint16_t flags);
std::optional<Fields> decodeShiftStatus(const Bytes& data);
std::optional<Fields> decodeModelData(const Bytes& data);
std::optional<Fields> decodeDeviceKey(const Bytes& data);

// One registration tag record as the register sends it (0x44); an empty
// answer means the register holds no such tag.
std::optional<Fields> decodeRegistrationTag(const Bytes& data);

// Decoders of the configuration commands' answers.
std::optional<Fields> decodeCashier(const Bytes& image);
std::optional<Fields> decodeSection(const Bytes& image);
std::optional<Fields> decodeDiscount(const Bytes& image);
// The register's clock (3, and the echo of 4).
std::optional<Fields> decodeClock(const Bytes& data);
// Register setting 1, and printer settings 1 and 2.
std::optional<Fields> decodeRoundingMode(const Bytes& value);
std::optional<Fields> decodePaperWidth(const Bytes& value);
std::optional<Fields> decodePrinterFlags(const Bytes& value);

// Decoders of the document commands' answers: the close answer of a
// document's end (number, fiscal sign, time, and what the kind adds), and
// the open document's state summary (176).
std::optional<Fields> decodeCloseAnswer(DocumentType kind, const Bytes& data);
std::optional<Fields> decodeStateSummary(const Bytes& data);

// Decoders of the totals (54 to 57). Each field's name starts with prefix;
// the block's head is named headName, since its meaning is the block's (the
// shift number, or the shifts opened since the registration). Tax sums,
// the three further payment sums and section sums are shown only when they
// are not 0.
std::optional<Fields> decodeCounterBlock(const Bytes& data, const std::string& prefix,
                                         const std::string& headName);
std::optional<Fields> decodeCounterSummary(const Bytes& data, const std::string& prefix,
                                           const std::string& headName);
std::optional<Fields> decodeSectionTotals(const Bytes& data, const std::string& prefix);

}  // namespace frhost
