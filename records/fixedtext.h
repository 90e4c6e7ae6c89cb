#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// NUL-padded text fields of fixed-layout records. A field whose last byte is
// not NUL holds a text of its full width.
namespace fixedtext {

inline std::string read(const std::uint8_t* field, std::size_t width) {
    const auto* end = std::find(field, field + width, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

// Clears the field and copies text into it; false (field untouched) when the
// text is longer than the field.
inline bool write(std::uint8_t* field, std::size_t width, const std::string& text) {
    if (text.size() > width) {
        return false;
    }
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

}  // namespace fixedtext
