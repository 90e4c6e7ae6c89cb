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

// The names of the status flags that are set, separated by commas.
std::string flagNames(std::uint16_t flags);

// What a status code means, for people.
std::string statusText(int status);

// "name: value" lines, or one JSON object on one line.
std::string formatText(const Fields& fields);
std::string formatJson(const Fields& fields);
std::string jsonEscape(const std::string& text);

}  // namespace frhost
