#pragma once

#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/escposinterpreter.h"
#include "tools/printeremu/linelayout.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace printeremu {

struct CaptureRenderOptions {
    // The bytes a printer was sent: a receipt-NNNN.bin, or any ESC/POS
    // capture.
    std::filesystem::path capture;
    // Where the pictures and texts go; empty for beside the capture.
    std::filesystem::path outDirectory;
    int paperWidthMm = kDefaultPaperWidthMm;
    // Empty for kDefaultFontDirectory.
    std::filesystem::path fontDirectory;
    // What the interpreter met that it did not understand.
    LogSink log;
};

struct CaptureRenderResult {
    // Every file written, in order: a text and a picture per piece.
    std::vector<std::filesystem::path> written;
    std::size_t pieces = 0;
    std::size_t markers = 0;
};

// Prints a capture on a printer of its own, as from power-on, and writes
// each cut piece (and the paper after the last cut, if any) as NAME.txt and
// NAME.png, NAME being the capture's name without its extension, or NAME-1,
// NAME-2, ... when the capture holds more than one piece. Without fonts the
// texts are written and the result is an error that says why there are no
// pictures.
EmuStatus renderCapture(const CaptureRenderOptions& options, CaptureRenderResult& result);

}  // namespace printeremu
