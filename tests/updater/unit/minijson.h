#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace updatertest {

// Just enough JSON to read test vector files: objects, arrays, strings
// (with simple escapes), numbers kept as text, true, false and null.
struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    std::string text;  // a string's value, a number's digits, "true"/"false"
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    const JsonValue& operator[](const std::string& name) const;
};

// false when text is no JSON document.
bool parseJson(const std::string& text, JsonValue& value);

}  // namespace updatertest
