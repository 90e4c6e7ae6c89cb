/*
 * Checks that printer code tables decode bytes to the expected Unicode characters, partly as code
 * points from decodeByte and partly as UTF-8 text through appendUtf8, and that table numbers map
 * to tables.
 */
#include "tools/printeremu/codetable.h"

#include <set>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

std::string utf8Of(CodeTable table, std::uint8_t byte) {
    std::string text;
    appendUtf8(text, decodeByte(table, byte));
    return text;
}

TEST(CodeTable, Pc866CarriesTheWholeCyrillicAlphabetInItsPlaces) {
    for (unsigned i = 0; i < 32; ++i) {
        EXPECT_EQ(decodeByte(CodeTable::pc866, static_cast<std::uint8_t>(0x80 + i)), U'\u0410' + i)
            << "upper " << i;
    }
    // The lower-case letters lie in two blocks of 16, at 0xA0 and 0xE0; the second must continue
    // at U+0440, which is U+0430 + 16.
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(decodeByte(CodeTable::pc866, static_cast<std::uint8_t>(0xA0 + i)), U'\u0430' + i)
            << "lower " << i;
        EXPECT_EQ(decodeByte(CodeTable::pc866, static_cast<std::uint8_t>(0xE0 + i)), U'\u0440' + i)
            << "lower " << 16 + i;
    }
    EXPECT_EQ(utf8Of(CodeTable::pc866, 0xF0), "Ё");
    EXPECT_EQ(utf8Of(CodeTable::pc866, 0xF1), "ё");
    EXPECT_EQ(utf8Of(CodeTable::pc866, 0xFC), "№");
    EXPECT_EQ(utf8Of(CodeTable::pc866, 0xC4), "─");
}

TEST(CodeTable, EveryUpperByteIsADistinctCharacterInBothTables) {
    for (CodeTable table : {CodeTable::pc437, CodeTable::pc866}) {
        std::set<char32_t> seen;
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            const char32_t character = decodeByte(table, static_cast<std::uint8_t>(byte));
            EXPECT_GE(character, U'\u00A0') << std::hex << byte;
            seen.insert(character);
        }
        // 0x80 to 0xFF is 128 bytes, and the set drops repeats, so a smaller size means two bytes
        // share a character.
        EXPECT_EQ(seen.size(), 128u);
    }
}

TEST(CodeTable, Pc437AndAsciiAreAsOnThePowerOnTable) {
    EXPECT_EQ(utf8Of(CodeTable::pc437, 0x80), "Ç");
    EXPECT_EQ(utf8Of(CodeTable::pc437, 0xE1), "ß");
    EXPECT_EQ(utf8Of(CodeTable::pc866, 'A'), "A");
    EXPECT_EQ(codeTableFromNumber(7), CodeTable::pc866);
    EXPECT_EQ(codeTableFromNumber(0), CodeTable::pc437);
    // An unsupported number gives an empty optional instead of a default table.
    EXPECT_FALSE(codeTableFromNumber(17).has_value());
}

}  // namespace
}  // namespace printeremu
