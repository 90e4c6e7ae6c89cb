/*
 * Lays out one printed line as styled characters and renders it as text with markers for the
 * styles. Widths are counted in whole units of a fixed line length, so fonts of different widths
 * can share a line without rounding. append does not check for room, so callers ask fits first;
 * render only reads, and its padding relies on the units that append has summed up.
 */
#include "tools/printeremu/linelayout.h"

#include "tools/printeremu/codetable.h"

namespace printeremu {
namespace {

// Divisible by every characters-per-line count (64, 48, 44, 34 and their
// halves), so each character's share of a line is a whole number of units.
constexpr int kLineUnits = 35904;
constexpr int kCharsPerTabStop = 8;

constexpr int kWideLargeFont = 48;
constexpr int kWideSmallFont = 64;
constexpr int kNarrowLargeFont = 34;
constexpr int kNarrowSmallFont = 44;

constexpr const char* kInvertedOpen = "[[";
constexpr const char* kInvertedClose = "]]";
constexpr const char* kBoldMarker = "**";
constexpr const char* kTallMarker = "^^";

// Opening and closing markers mirror each other so that they nest: inverted bold text reads
// "[[**text**]]".
std::string openingMarkers(const CharStyle& style) {
    std::string markers;
    if (style.inverted) {
        markers += kInvertedOpen;
    }
    if (style.bold) {
        markers += kBoldMarker;
    }
    if (style.doubleHeight) {
        markers += kTallMarker;
    }
    return markers;
}

std::string closingMarkers(const CharStyle& style) {
    std::string markers;
    if (style.doubleHeight) {
        markers += kTallMarker;
    }
    if (style.bold) {
        markers += kBoldMarker;
    }
    if (style.inverted) {
        markers += kInvertedClose;
    }
    return markers;
}

}  // namespace

int charsPerLine(int paperWidthMm, bool smallFont, bool doubleWidth) {
    const bool narrow = paperWidthMm <= kNarrowPaperMaxMm;
    int count = narrow ? (smallFont ? kNarrowSmallFont : kNarrowLargeFont)
                       : (smallFont ? kWideSmallFont : kWideLargeFont);
    // Every count is even, so halving is exact: 17 double-width characters of the large font on
    // narrow paper.
    return doubleWidth ? count / 2 : count;
}

int LineLayout::unitsOf(const CharStyle& style) const {
    return kLineUnits / charsPerLine(paperWidthMm_, style.smallFont, style.doubleWidth);
}

bool LineLayout::fits(const CharStyle& style) const {
    // A line may be filled exactly: 48 large characters of 748 units on wide paper use all 35904,
    // and a 49th does not fit.
    return usedUnits_ + unitsOf(style) <= kLineUnits;
}

void LineLayout::append(char32_t character, const CharStyle& style) {
    cells_.push_back({character, style});
    usedUnits_ += unitsOf(style);
}

void LineLayout::tab(const CharStyle& style) {
    const int stopUnits = unitsOf(style) * kCharsPerTabStop;
    // Always moves on to a later stop. On wide paper in the large font stops are 5984 units apart:
    // after 3 characters (2244 units) five spaces follow, and from exactly 5984 eight more.
    const int nextStop = (usedUnits_ / stopUnits + 1) * stopUnits;
    // With no stop left on the line the tab does nothing. It neither wraps nor fills up the line.
    if (nextStop > kLineUnits) {
        return;
    }
    while (usedUnits_ < nextStop && fits(style)) {
        append(U' ', style);
    }
}

std::string LineLayout::render(Alignment alignment) const {
    if (cells_.empty()) {
        return {};
    }
    const CharStyle& first = cells_.front().style;
    // A text column is one single-width character of the first cell's font, even if that cell is
    // double-width.
    const int gridUnits = kLineUnits / charsPerLine(paperWidthMm_, first.smallFont, false);
    const int freeUnits = kLineUnits - usedUnits_;
    int offsetUnits = 0;
    if (alignment == Alignment::centre) {
        offsetUnits = freeUnits / 2;
    } else if (alignment == Alignment::right) {
        offsetUnits = freeUnits;
    }
    // Ten large characters centred on wide paper use 7480 units and leave 28424; half of that,
    // 14212, divided by 748 gives 19 columns.
    std::size_t padding = static_cast<std::size_t>(offsetUnits / gridUnits);

    // Markers stand in the margin where there is room, so the text itself
    // keeps the column it has on paper.
    const std::string firstOpening = openingMarkers(first);
    std::string text;
    // A bold first character turns 19 spaces into 17 and "**". If the margin is narrower than the
    // markers, it is kept whole and the text shifts right.
    if (padding >= firstOpening.size()) {
        padding -= firstOpening.size();
    }
    text.append(padding, ' ');

    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const LineCell& cell = cells_[i];
        // Neighbours of equal style form a run and share one pair of markers.
        const bool runStarts = i == 0 || cells_[i - 1].style != cell.style;
        const bool runEnds = i + 1 == cells_.size() || cells_[i + 1].style != cell.style;
        if (runStarts) {
            text += openingMarkers(cell.style);
        }
        appendUtf8(text, cell.character);
        if (runEnds) {
            text += closingMarkers(cell.style);
        }
        // A double-width character covers two columns; its right half is
        // left blank, except at the very end of the line.
        if (cell.style.doubleWidth && i + 1 < cells_.size()) {
            text.push_back(' ');
        }
    }
    return text;
}

}  // namespace printeremu
