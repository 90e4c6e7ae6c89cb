#pragma once

#include "codec/bytes.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace frhost {

// One decoded field of an answer, in the order the register sends them.
// value is what the readable output shows; json is the field's one JSON
// value, which --json prints and the service returns as it is.
struct Field {
    std::string name;
    std::string value;
    nlohmann::json json;

    static Field text(std::string name, std::string value);
    static Field number(std::string name, std::uint64_t value);
    static Field flag(std::string name, bool set);
    // A JSON array of strings; the readable output joins them by commas.
    static Field list(std::string name, std::vector<std::string> items);
};

using Fields = std::vector<Field>;

// Reads one answer's data into fields; empty when the data does not have
// the command's shape.
using Decoder = std::function<std::optional<Fields>(const Bytes&)>;

// The fields as one JSON object, in their order.
nlohmann::ordered_json fieldsJson(const Fields& fields);

// "name: value" lines, or one JSON object on one line: the one rendering of
// fields, whoever prints them.
std::string formatText(const Fields& fields);
std::string formatJson(const Fields& fields);

// The field of that name, or nothing.
const Field* findField(const Fields& fields, const std::string& name);

}  // namespace frhost
