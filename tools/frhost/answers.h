#pragma once

#include "model/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frhost {

// One decoded field of an answer, in the order the register sends them.
struct Field {
    std::string name;
    std::string value;
    bool isNumber = false;  // written without quotes in JSON
};

using Fields = std::vector<Field>;

// Decoders of the answers to the link's own commands; empty when the data
// does not have the command's shape.
std::optional<Fields> decodeVersion(const Bytes& data);
std::optional<Fields> decodeRegisterStatus(const Bytes& data);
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

// The names of the status flags that are set, separated by commas.
std::string flagNames(std::uint16_t flags);

// What a status code means, for people.
std::string statusText(int status);

// "name: value" lines, or one JSON object on one line.
std::string formatText(const Fields& fields);
std::string formatJson(const Fields& fields);
std::string jsonEscape(const std::string& text);

}  // namespace frhost
