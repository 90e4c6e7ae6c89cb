#pragma once

#include "codec/bytes.h"
#include "state/printstyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One printout part in one style: lines of code page 866 text (one byte per
// character) that render to the printer's bytes. A printout that mixes
// styles is several documents whose renderings are sent one after another.
class PrintDocument {
  public:
    // Only text documents are ever made; the other kinds exist in stored
    // print jobs and render to nothing.
    enum class Kind : std::uint8_t { Text = 0, Picture = 1, LineList2 = 2, LineList3 = 3 };

    // An empty text document.
    static PrintDocument make(PrintStyle style);
    // A text document whose only line is text, line feeds and all.
    static PrintDocument make(std::string_view text, PrintStyle style);
    // A document of another kind, with no lines.
    static PrintDocument makeOfKind(Kind kind, PrintStyle style);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& lines() const { return lines_; }
    PrintStyle style() const { return style_; }

    // Appends text split at every line feed; a text ending in a line feed
    // adds an empty last line. Does nothing on documents that are not text.
    void addLine(std::string_view text);
    void setStyle(PrintStyle style) { style_ = style; }

    // The style prefix, then every line laid out and ended by a line feed;
    // with cut, the feed-and-cut sequence after them.
    Bytes render(bool cut) const;

  private:
    PrintDocument(Kind kind, PrintStyle style) : kind_(kind), style_(style) {}

    Kind kind_ = Kind::Text;
    std::vector<std::string> lines_;
    PrintStyle style_;
};

// Feeds the paper past the cutter, then cuts.
inline const Bytes kFeedAndCut{0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69};

// The printed form of one line: on narrow paper too long a line is broken
// into pieces (at a tab, else at the last space that fits, else after
// charsPerLine bytes), each laid out by formatLine and separated by line
// feeds. Wide paper leaves wrapping to the printer.
std::string wrapLine(std::string_view line, PrintStyle style);

// Lays out one piece that needs no breaking: a tab pushes what follows it to
// the right margin, and on narrow paper centring and right alignment are
// done with leading spaces.
std::string formatLine(std::string_view line, PrintStyle style);
