#pragma once

#include <optional>
#include <string>
#include <string_view>

// Code page 866, the register's one byte per character text: printed lines,
// text fields and text tags. Hosts and tools show and take UTF-8.
namespace cp866 {

std::string toUtf8(std::string_view text);

// Empty when a character has no code page 866 form, or the input is not
// well-formed UTF-8.
std::optional<std::string> fromUtf8(std::string_view text);

// The Unicode code point of one code page 866 byte.
char32_t toCodePoint(unsigned char byte);

void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace cp866
