#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace printeremu {

// The paper width at which the register and this printer switch from narrow
// to wide paper layout: 60 mm or less is narrow.
constexpr int kNarrowPaperMaxMm = 60;
constexpr int kDefaultPaperWidthMm = 60;
// The register keeps its paper width setting in one byte.
constexpr int kMaxPaperWidthMm = 255;

enum class Alignment : std::uint8_t { left, centre, right };

// How one character is printed, from ESC ! and GS B.
struct CharStyle {
    bool smallFont = false;
    bool bold = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    bool inverted = false;

    bool operator==(const CharStyle& other) const {
        return smallFont == other.smallFont && bold == other.bold &&
               doubleHeight == other.doubleHeight && doubleWidth == other.doubleWidth &&
               inverted == other.inverted;
    }
    bool operator!=(const CharStyle& other) const { return !(*this == other); }
};

// One character on a line and how it is printed.
struct LineCell {
    char32_t character;
    CharStyle style;
};

// Characters that fit on one printed line: the same counts as the register
// lays its narrow-paper lines out for, so both sides agree on every margin.
int charsPerLine(int paperWidthMm, bool smallFont, bool doubleWidth);

// One printed line while it is being filled. Characters of different fonts
// and widths may share a line, so each takes its share of the paper width in
// common units rather than in columns.
class LineLayout {
  public:
    explicit LineLayout(int paperWidthMm) : paperWidthMm_(paperWidthMm) {}

    bool empty() const { return cells_.empty(); }
    // Whether one more character in this style still fits; a printer starts
    // a new line when it does not.
    bool fits(const CharStyle& style) const;
    void append(char32_t character, const CharStyle& style);
    // Moves to the next tab stop (every 8 characters of the style), filling
    // with spaces; does nothing when the stop lies beyond the line's end.
    void tab(const CharStyle& style);
    void clear() { cells_.clear(), usedUnits_ = 0; }

    // The line as UTF-8 text for a person to read: placed by the alignment on
    // a grid of the line's first font, with the style markers of the
    // emulator's paper (see docs/printer_emu.md).
    std::string render(Alignment alignment) const;

    const std::vector<LineCell>& cells() const { return cells_; }

  private:
    int unitsOf(const CharStyle& style) const;

    int paperWidthMm_;
    std::vector<LineCell> cells_;
    int usedUnits_ = 0;
};

}  // namespace printeremu
