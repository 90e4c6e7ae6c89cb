/*
 * Turns bytes of an 8-bit DOS code page into Unicode, and Unicode into UTF-8.
 * codeTableFromNumber() maps a number to a supported table, decodeByte() looks a byte up in that
 * table, and appendUtf8() adds a code point to a string. The code pages differ only from 0x80 up,
 * so just those 128 entries are stored for each, and a byte below that is its own code point. No
 * state is kept between calls.
 */
#include "tools/printeremu/codetable.h"

#include <array>

namespace printeremu {
namespace {

// Also the amount taken from a byte to index a table: 0x80 is entry 0 and 0xFF is entry 127.
constexpr std::uint8_t kFirstUpper = 0x80;
// A table with more entries would not compile, but one with fewer would be filled up with zeros
// silently, so an edit has to keep 16 entries in each row.
constexpr std::size_t kUpperHalfSize = 128;
using UpperHalf = std::array<char16_t, kUpperHalfSize>;

// Both DOS code pages share their box-drawing block 0xB0 to 0xDF; each table
// spells it out in full so that it reads against a printed code chart.
constexpr UpperHalf kPc437 = {
    // 0x80
    u'\u00C7',
    u'\u00FC',
    u'\u00E9',
    u'\u00E2',
    u'\u00E4',
    u'\u00E0',
    u'\u00E5',
    u'\u00E7',
    u'\u00EA',
    u'\u00EB',
    u'\u00E8',
    u'\u00EF',
    u'\u00EE',
    u'\u00EC',
    u'\u00C4',
    u'\u00C5',
    // 0x90
    u'\u00C9',
    u'\u00E6',
    u'\u00C6',
    u'\u00F4',
    u'\u00F6',
    u'\u00F2',
    u'\u00FB',
    u'\u00F9',
    u'\u00FF',
    u'\u00D6',
    u'\u00DC',
    u'\u00A2',
    u'\u00A3',
    u'\u00A5',
    u'\u20A7',
    u'\u0192',
    // 0xA0
    u'\u00E1',
    u'\u00ED',
    u'\u00F3',
    u'\u00FA',
    u'\u00F1',
    u'\u00D1',
    u'\u00AA',
    u'\u00BA',
    u'\u00BF',
    u'\u2310',
    u'\u00AC',
    u'\u00BD',
    u'\u00BC',
    u'\u00A1',
    u'\u00AB',
    u'\u00BB',
    // 0xB0
    u'\u2591',
    u'\u2592',
    u'\u2593',
    u'\u2502',
    u'\u2524',
    u'\u2561',
    u'\u2562',
    u'\u2556',
    u'\u2555',
    u'\u2563',
    u'\u2551',
    u'\u2557',
    u'\u255D',
    u'\u255C',
    u'\u255B',
    u'\u2510',
    // 0xC0
    u'\u2514',
    u'\u2534',
    u'\u252C',
    u'\u251C',
    u'\u2500',
    u'\u253C',
    u'\u255E',
    u'\u255F',
    u'\u255A',
    u'\u2554',
    u'\u2569',
    u'\u2566',
    u'\u2560',
    u'\u2550',
    u'\u256C',
    u'\u2567',
    // 0xD0
    u'\u2568',
    u'\u2564',
    u'\u2565',
    u'\u2559',
    u'\u2558',
    u'\u2552',
    u'\u2553',
    u'\u256B',
    u'\u256A',
    u'\u2518',
    u'\u250C',
    u'\u2588',
    u'\u2584',
    u'\u258C',
    u'\u2590',
    u'\u2580',
    // 0xE0
    u'\u03B1',
    u'\u00DF',
    u'\u0393',
    u'\u03C0',
    u'\u03A3',
    u'\u03C3',
    u'\u00B5',
    u'\u03C4',
    u'\u03A6',
    u'\u0398',
    u'\u03A9',
    u'\u03B4',
    u'\u221E',
    u'\u03C6',
    u'\u03B5',
    u'\u2229',
    // 0xF0
    u'\u2261',
    u'\u00B1',
    u'\u2265',
    u'\u2264',
    u'\u2320',
    u'\u2321',
    u'\u00F7',
    u'\u2248',
    u'\u00B0',
    u'\u2219',
    u'\u00B7',
    u'\u221A',
    u'\u207F',
    u'\u00B2',
    u'\u25A0',
    u'\u00A0',
};

// The capital letters from 0x80 lie in one run, but the small ones are split by the box-drawing
// block: 0xAF is U+043F, and the next letter, U+0440, is at 0xE0. One fixed offset would therefore
// not serve for both parts.
constexpr UpperHalf kPc866 = {
    // 0x80: А to П
    u'\u0410',
    u'\u0411',
    u'\u0412',
    u'\u0413',
    u'\u0414',
    u'\u0415',
    u'\u0416',
    u'\u0417',
    u'\u0418',
    u'\u0419',
    u'\u041A',
    u'\u041B',
    u'\u041C',
    u'\u041D',
    u'\u041E',
    u'\u041F',
    // 0x90: Р to Я
    u'\u0420',
    u'\u0421',
    u'\u0422',
    u'\u0423',
    u'\u0424',
    u'\u0425',
    u'\u0426',
    u'\u0427',
    u'\u0428',
    u'\u0429',
    u'\u042A',
    u'\u042B',
    u'\u042C',
    u'\u042D',
    u'\u042E',
    u'\u042F',
    // 0xA0: а to п
    u'\u0430',
    u'\u0431',
    u'\u0432',
    u'\u0433',
    u'\u0434',
    u'\u0435',
    u'\u0436',
    u'\u0437',
    u'\u0438',
    u'\u0439',
    u'\u043A',
    u'\u043B',
    u'\u043C',
    u'\u043D',
    u'\u043E',
    u'\u043F',
    // 0xB0
    u'\u2591',
    u'\u2592',
    u'\u2593',
    u'\u2502',
    u'\u2524',
    u'\u2561',
    u'\u2562',
    u'\u2556',
    u'\u2555',
    u'\u2563',
    u'\u2551',
    u'\u2557',
    u'\u255D',
    u'\u255C',
    u'\u255B',
    u'\u2510',
    // 0xC0
    u'\u2514',
    u'\u2534',
    u'\u252C',
    u'\u251C',
    u'\u2500',
    u'\u253C',
    u'\u255E',
    u'\u255F',
    u'\u255A',
    u'\u2554',
    u'\u2569',
    u'\u2566',
    u'\u2560',
    u'\u2550',
    u'\u256C',
    u'\u2567',
    // 0xD0
    u'\u2568',
    u'\u2564',
    u'\u2565',
    u'\u2559',
    u'\u2558',
    u'\u2552',
    u'\u2553',
    u'\u256B',
    u'\u256A',
    u'\u2518',
    u'\u250C',
    u'\u2588',
    u'\u2584',
    u'\u258C',
    u'\u2590',
    u'\u2580',
    // 0xE0: р to я
    u'\u0440',
    u'\u0441',
    u'\u0442',
    u'\u0443',
    u'\u0444',
    u'\u0445',
    u'\u0446',
    u'\u0447',
    u'\u0448',
    u'\u0449',
    u'\u044A',
    u'\u044B',
    u'\u044C',
    u'\u044D',
    u'\u044E',
    u'\u044F',
    // 0xF0: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ no-break space
    u'\u0401',
    u'\u0451',
    u'\u0404',
    u'\u0454',
    u'\u0407',
    u'\u0457',
    u'\u040E',
    u'\u045E',
    u'\u00B0',
    u'\u2219',
    u'\u00B7',
    u'\u221A',
    u'\u2116',
    u'\u00A4',
    u'\u25A0',
    u'\u00A0',
};

}  // namespace

// The case labels are the enumerators' own values, so the numbers are set in one place, the
// enumeration. A new table needs a case here as well as a choice in decodeByte(), which reads
// whatever is not pc866 as pc437.
std::optional<CodeTable> codeTableFromNumber(std::uint8_t number) {
    switch (number) {
        case static_cast<std::uint8_t>(CodeTable::pc437):
            return CodeTable::pc437;
        case static_cast<std::uint8_t>(CodeTable::pc866):
            return CodeTable::pc866;
        default:
            return std::nullopt;
    }
}

// Every byte has a result, control codes included: 0x0A stays U+000A. In pc437, 0x9E is entry 30,
// which is U+20A7.
char32_t decodeByte(CodeTable table, std::uint8_t byte) {
    if (byte < kFirstUpper) {
        return byte;
    }
    const UpperHalf& upper = table == CodeTable::pc866 ? kPc866 : kPc437;
    // The index is 0 to 127, always inside the array. Each entry is a whole code point, never half
    // of a surrogate pair, so widening it to char32_t is enough.
    return upper[byte - kFirstUpper];
}

// Picks the shortest form by range and puts six bits into each byte after the first. The value is
// not checked, so the caller has to pass a valid code point; decodeByte() yields none that needs
// four bytes.
void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        // U+00E9 becomes C3 A9: the upper 5 bits, then the lower 6.
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // U+2588 becomes E2 96 88, holding 4, 6 and 6 bits.
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80, holding 3, 6, 6 and 6 bits.
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace printeremu
