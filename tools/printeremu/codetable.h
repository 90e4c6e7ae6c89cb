#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace printeremu {

// Character code tables this printer carries, by their ESC t number.
enum class CodeTable : std::uint8_t {
    // The power-on table, as on ESC/POS printers in general.
    pc437 = 0,
    // Cyrillic DOS code page: the register selects it before every print.
    pc866 = 7,
};

// The table that ESC t n selects, or nothing when this printer has no such table.
std::optional<CodeTable> codeTableFromNumber(std::uint8_t number);

// The character a printable byte (0x20 to 0xFF, not 0x7F) stands for in a table.
char32_t decodeByte(CodeTable table, std::uint8_t byte);

// Appends a code point to text as UTF-8.
void appendUtf8(std::string& text, char32_t codePoint);

}  // namespace printeremu
