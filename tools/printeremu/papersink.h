#pragma once

#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/linelayout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace printeremu {

// One line as the print head prints it: the text for the text paper, and
// for the picture its characters, placement and the feed after it.
struct PrintedLine {
    // UTF-8, without its line end.
    std::string_view text;
    const std::vector<LineCell>& cells;
    Alignment alignment = Alignment::left;
    // The style in force at the line feed: a blank line is as tall as its
    // font.
    CharStyle feedStyle;
    // ESC 3: the paper moves at least this far for the line, in dots.
    int lineSpacingDots = 0;
    // The paper the line was laid out for.
    int paperWidthMm = kDefaultPaperWidthMm;
};

// Where printed lines end up: the paper files, or a test's record.
class PaperSink {
  public:
    virtual ~PaperSink() = default;

    virtual EmuStatus printLine(const PrintedLine& line) = 0;
    // The paper is cut: what was printed since the last cut is one piece.
    virtual EmuStatus cut() = 0;
    // Bytes the printer could not make sense of, met before the character
    // at cellIndex of the line being filled (hexBytes as "1B 7A"). The
    // paper shows where they were, so a wrong command does not go unseen.
    virtual void markUnknown(std::size_t cellIndex, std::string_view hexBytes) {
        static_cast<void>(cellIndex);
        static_cast<void>(hexBytes);
    }
    // The bytes of the line as they arrived, in order, each before the
    // effect it has: the bytes of a piece end with its cut command.
    virtual EmuStatus keepBytes(const std::uint8_t* data, std::size_t size) {
        static_cast<void>(data);
        static_cast<void>(size);
        return EmuStatus::ok();
    }
};

}  // namespace printeremu
