#pragma once

#include "tools/printeremu/codetable.h"
#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/linelayout.h"
#include "tools/printeremu/papersink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace printeremu {

enum class Strictness : std::uint8_t {
    // Unknown commands are logged and skipped, as a printer skips them.
    lenient,
    // The same, and feed reports the first one as an error, for tests.
    strict,
};

using LogSink = std::function<void(std::string_view line)>;

// The line spacing at power-on and after ESC @, in dots: 3.75 mm.
constexpr int kDefaultLineSpacingDots = 30;
// The answer to ESC v at the moment it is asked; nothing when the printer is
// silent.
using StatusSource = std::function<std::optional<std::uint8_t>()>;
// The width of the paper in the printer, in mm, asked as each piece of paper
// begins; nothing keeps the width it had.
using PaperWidthSource = std::function<std::optional<int>()>;

// The printer's command interpreter: turns the byte stream of the printer
// line into printed lines, cuts and status answers. Bytes may arrive in
// pieces of any size; a command split between two pieces is carried over.
class EscPosInterpreter {
  public:
    struct Options {
        int paperWidthMm = kDefaultPaperWidthMm;
        Strictness strictness = Strictness::lenient;
        // Where a new piece's width comes from; none keeps paperWidthMm.
        PaperWidthSource paperWidth;
    };

    EscPosInterpreter(Options options, PaperSink& paper, StatusSource status, LogSink log);

    // Interprets bytes and appends status answers to replies. Fails when the
    // paper cannot be written, and in strict mode at an unknown or malformed
    // command (the rest of the bytes is still interpreted).
    EmuStatus feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& replies);
    EmuStatus feed(std::string_view bytes, std::vector<std::uint8_t>& replies) {
        return feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), replies);
    }

    // Prints a line still waiting for its line feed, so it is not lost when
    // the emulator stops.
    EmuStatus finish();

    // Back to the power-on state: the printer was switched off, and what it
    // missed meanwhile counts in the byte offsets.
    void powerCycle(std::size_t missedBytes);

    // Bytes seen on the line so far: the offset that log lines name.
    std::uint64_t offset() const { return offset_; }

  private:
    enum class Prefix : std::uint8_t { none, esc, gs };

    struct Modes {
        Alignment alignment = Alignment::left;
        CharStyle style;
        CodeTable table = CodeTable::pc437;
        int lineSpacingDots = kDefaultLineSpacingDots;
    };

    void interpret(std::uint8_t byte, std::vector<std::uint8_t>& replies);
    void startCommand(Prefix prefix);
    void execute(std::vector<std::uint8_t>& replies);
    // Before the first line of a piece is laid out: the width it is on.
    void beginPiece();
    void printText(std::uint8_t byte);
    void printLine();
    void cut();
    void setPrintMode(std::uint8_t mode);
    void setAlignment(std::uint8_t value);
    void selectCodeTable(std::uint8_t number);
    void keepChunkUpTo(std::size_t end);
    void reportIssue(std::uint64_t offset, const std::string& what, const std::string& bytes);
    void keepPaperError(const EmuStatus& status);

    Options options_;
    PaperSink& paper_;
    StatusSource status_;
    LogSink log_;

    Modes modes_;
    LineLayout line_;
    Alignment lineAlignment_ = Alignment::left;
    // Something of the current piece has been laid out: its width is fixed.
    bool pieceBegun_ = false;

    Prefix prefix_ = Prefix::none;
    bool awaitingCommand_ = false;
    std::uint8_t command_ = 0;
    std::size_t parametersWanted_ = 0;
    std::vector<std::uint8_t> parameters_;
    std::uint64_t commandOffset_ = 0;
    std::uint64_t offset_ = 0;

    // The piece of bytes feed is working through, and how much of it the
    // paper has been given to keep.
    const std::uint8_t* chunk_ = nullptr;
    std::size_t chunkAt_ = 0;
    std::size_t chunkKept_ = 0;

    std::optional<std::string> firstIssue_;
    std::optional<std::string> paperError_;
};

}  // namespace printeremu
