#pragma once

#include "tools/printeremu/emustatus.h"

#include <string_view>

namespace printeremu {

// Where printed lines end up: the paper files, or a test's record.
class PaperSink {
  public:
    virtual ~PaperSink() = default;

    // One finished line of UTF-8 text, without its line end.
    virtual EmuStatus printLine(std::string_view line) = 0;
    // The paper is cut: what was printed since the last cut is one piece.
    virtual EmuStatus cut() = 0;
};

}  // namespace printeremu
