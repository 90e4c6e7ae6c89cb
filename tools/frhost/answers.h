#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"
#include "tools/frhost/documents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frhost {

// One decoded field of an answer, in the order the register sends them.
// value is what the readable output shows; a list also keeps its items, so
// that JSON gets them as an array rather than one text.
struct Field {
    enum class Kind {
        Text,    // a JSON string
        Number,  // written without quotes in JSON: a number, true or false
        List,    // a JSON array of strings; value is the items joined by commas
    };

    std::string name;
    std::string value;
    Kind kind = Kind::Text;
    std::vector<std::string> items;

    static Field text(std::string name, std::string value);
    static Field number(std::string name, std::string value);
    static Field number(std::string name, std::uint64_t value);
    static Field list(std::string name, std::vector<std::string> items);
};

using Fields = std::vector<Field>;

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

// Amounts as people write them: "12", "12.5" or "12.50" roubles, read as
// kopecks; and kopecks written back with two decimals ("-0.05").
std::optional<std::int64_t> parseHundredths(const std::string& text);
std::string amountText(std::int64_t kopecks);
// A quantity as written, keeping its places ("0.350" is 350 at scale 1000;
// "2" is 2 at scale 1): at most kMaxQuantityPlaces places, above 0.
inline constexpr int kMaxQuantityPlaces = 6;
std::optional<Decimal> parseQuantity(const std::string& text);

// The names of a cashier's rights, separated by commas, and back: a list of
// names or a number (decimal or 0x hex). Empty when a name is unknown or the
// number does not fit 16 bits.
std::string rightNames(std::uint16_t rights);
std::optional<std::uint16_t> parseRights(const std::string& text);

// Local time as "YYYY-MM-DD HH:MM:SS", the form people type, and back;
// empty when the text is not of that form or the time does not fit the
// register's clock.
std::string clockText(std::uint32_t seconds);
std::optional<std::uint32_t> parseClockText(const std::string& text);

// The names of the status flags that are set, lowest bit first.
std::vector<std::string> flagNames(std::uint16_t flags);

// What a status code means, for people.
std::string statusText(int status);

// "name: value" lines, or one JSON object on one line: the one rendering of
// fields, whoever prints them.
std::string formatText(const Fields& fields);
std::string formatJson(const Fields& fields);
std::string jsonEscape(const std::string& text);

}  // namespace frhost
