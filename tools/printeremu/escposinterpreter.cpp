/*
 * Interprets the printer's byte stream one byte at a time and drives a PaperSink with lines, cuts,
 * markers for skipped bytes and the raw bytes themselves. interpret is a state machine held in
 * members, so a command may be split across calls of feed. Printable bytes collect in line_ until
 * a line feed, a full line, a feed command, a cut or finish sends them to the paper. Faults do not
 * stop the stream: they are kept aside and feed returns the first of them after its last byte.
 */
#include "tools/printeremu/escposinterpreter.h"

#include <cstdio>
#include <string>
#include <utility>

namespace printeremu {
namespace {

constexpr std::uint8_t kHt = 0x09;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDel = 0x7F;

// ESC commands
constexpr std::uint8_t kInitialize = '@';
constexpr std::uint8_t kJustification = 'a';
constexpr std::uint8_t kLineSpacing = '3';
constexpr std::uint8_t kPrintMode = '!';
constexpr std::uint8_t kCodeTable = 't';
constexpr std::uint8_t kCut = 'i';
constexpr std::uint8_t kPaperSensorStatus = 'v';
// GS commands
constexpr std::uint8_t kInversion = 'B';
constexpr std::uint8_t kFeedLines = 'd';
constexpr std::uint8_t kMotionUnits = 'P';

// ESC ! bits
constexpr std::uint8_t kModeSmallFont = 0x01;
constexpr std::uint8_t kModeBold = 0x08;
constexpr std::uint8_t kModeDoubleHeight = 0x10;
constexpr std::uint8_t kModeDoubleWidth = 0x20;

constexpr std::uint8_t kInversionOnBit = 0x01;

// Parameter bytes of a known command, or nothing for an unknown one.
std::optional<std::size_t> parameterCount(std::uint8_t prefix, std::uint8_t command) {
    // The count tells interpret how many of the following bytes belong to the command. A command
    // added here needs its case in execute as well, where one without a case is silently ignored.
    if (prefix == kEsc) {
        switch (command) {
            case kInitialize:
            case kCut:
            case kPaperSensorStatus:
                return 0;
            case kJustification:
            case kLineSpacing:
            case kPrintMode:
            case kCodeTable:
                return 1;
            default:
                return std::nullopt;
        }
    }
    switch (command) {
        case kInversion:
        case kFeedLines:
            return 1;
        case kMotionUnits:
            return 2;
        default:
            return std::nullopt;
    }
}

std::string hexBytes(std::initializer_list<std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Room for a space, two hex digits and the terminator. The bytes 0x1B, 0x74, 0x05 become
        // "1B 74 05".
        char digits[4];
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ",
                      static_cast<unsigned>(byte));
        text += digits;
    }
    return text;
}

std::uint8_t prefixByte(bool isEsc) {
    return isEsc ? kEsc : kGs;
}

}  // namespace

// The paper is held by reference and must outlive the interpreter.
EscPosInterpreter::EscPosInterpreter(Options options, PaperSink& paper, StatusSource status,
                                     LogSink log)
    : options_(options),
      paper_(paper),
      status_(std::move(status)),
      log_(std::move(log)),
      line_(options.paperWidthMm) {}

EmuStatus EscPosInterpreter::feed(const std::uint8_t* data, std::size_t size,
                                  std::vector<std::uint8_t>& replies) {
    // Each call reports only its own faults, while modes, the waiting line and a half-read command
    // carry over from the call before.
    firstIssue_.reset();
    paperError_.reset();
    chunk_ = data;
    chunkKept_ = 0;
    // chunkAt_ is an index into this call's data; offset_ runs on across calls, so log lines name
    // positions in the whole stream.
    for (chunkAt_ = 0; chunkAt_ < size; ++chunkAt_, ++offset_) {
        interpret(data[chunkAt_], replies);
    }
    // Hands over what follows the last cut. It comes before the checks below because keeping bytes
    // can itself set paperError_. The data belongs to the caller, so the pointer is dropped
    // afterwards.
    keepChunkUpTo(size);
    chunk_ = nullptr;
    if (paperError_) {
        return EmuStatus::error(*paperError_);
    }
    if (firstIssue_) {
        return EmuStatus::error(*firstIssue_);
    }
    return EmuStatus::ok();
}

EmuStatus EscPosInterpreter::finish() {
    paperError_.reset();
    if (!line_.empty()) {
        printLine();
    }
    return paperError_ ? EmuStatus::error(*paperError_) : EmuStatus::ok();
}

// The waiting line and a half-read command are dropped without printing. What is already on the
// paper stays there, so a piece that was begun goes on at its width.
void EscPosInterpreter::powerCycle(std::size_t missedBytes) {
    modes_ = Modes{};
    line_.clear();
    prefix_ = Prefix::none;
    parametersWanted_ = 0;
    parameters_.clear();
    offset_ += missedBytes;
}

// Without a prefix a byte is text or a control byte; after a prefix it is the command, then a
// parameter. A parameter may have any value: in ESC 3 0x0A the last byte sets the line spacing to
// 10 dots and feeds no line.
void EscPosInterpreter::interpret(std::uint8_t byte, std::vector<std::uint8_t>& replies) {
    if (prefix_ == Prefix::none) {
        switch (byte) {
            case kEsc:
                startCommand(Prefix::esc);
                return;
            case kGs:
                startCommand(Prefix::gs);
                return;
            case kLf:
                printLine();
                return;
            case kHt:
                // Comes before line_ is looked at, since it may replace line_ with one for another
                // width.
                beginPiece();
                if (line_.empty()) {
                    lineAlignment_ = modes_.alignment;
                }
                line_.tab(modes_.style);
                return;
            case kCr:
                // Line feeds alone end lines; a carriage return changes nothing.
                return;
            default:
                break;
        }
        if (byte < kFirstPrintable || byte == kDel) {
            reportIssue(offset_, "unknown control byte", hexBytes({byte}));
            return;
        }
        printText(byte);
        return;
    }

    const std::uint8_t prefix = prefixByte(prefix_ == Prefix::esc);
    if (awaitingCommand_) {
        if (byte == kEsc || byte == kGs) {
            // The earlier prefix lost its command; this byte starts afresh.
            reportIssue(commandOffset_, "incomplete command", hexBytes({prefix}));
            startCommand(byte == kEsc ? Prefix::esc : Prefix::gs);
            return;
        }
        const std::optional<std::size_t> count = parameterCount(prefix, byte);
        if (!count) {
            // The length of an unknown command is unknown too: only the
            // prefix and the command byte are skipped.
            reportIssue(commandOffset_, "unknown command", hexBytes({prefix, byte}));
            // Parameters of the unknown command are then read as ordinary bytes. GS V 0x00 gives
            // two reports, one for "1D 56" and one for the control byte "00".
            prefix_ = Prefix::none;
            return;
        }
        command_ = byte;
        awaitingCommand_ = false;
        parametersWanted_ = *count;
    } else {
        parameters_.push_back(byte);
    }
    // A command without parameters runs on its command byte. prefix_ is cleared only after
    // execute, which needs it to tell ESC from GS commands.
    if (parameters_.size() == parametersWanted_) {
        execute(replies);
        prefix_ = Prefix::none;
    }
}

void EscPosInterpreter::startCommand(Prefix prefix) {
    prefix_ = prefix;
    awaitingCommand_ = true;
    command_ = 0;
    parametersWanted_ = 0;
    parameters_.clear();
    // Issues found at a later byte are reported where the command began: ESC a 9 starting at
    // offset 100 is logged with offset 100, though the 9 stands at 102.
    commandOffset_ = offset_;
}

void EscPosInterpreter::execute(std::vector<std::uint8_t>& replies) {
    const std::uint8_t parameter = parameters_.empty() ? 0 : parameters_.front();
    if (prefix_ == Prefix::esc) {
        switch (command_) {
            case kInitialize:
                if (!line_.empty()) {
                    log_("offset " + std::to_string(commandOffset_) +
                         ": reset discards a line that was never fed");
                    line_.clear();
                }
                modes_ = Modes{};
                break;
            case kJustification:
                setAlignment(parameter);
                break;
            case kLineSpacing:
                // Only the picture shows it: a text paper has no room for it.
                modes_.lineSpacingDots = parameter;
                break;
            case kPrintMode:
                setPrintMode(parameter);
                break;
            case kCodeTable:
                selectCodeTable(parameter);
                break;
            case kCut:
                cut();
                break;
            case kPaperSensorStatus:
                // The source is asked when the query is interpreted, not in advance. A silent
                // printer adds no byte to the replies.
                if (std::optional<std::uint8_t> answer = status_()) {
                    replies.push_back(*answer);
                }
                break;
            default:
                break;
        }
        return;
    }
    switch (command_) {
        case kInversion:
            // Only the lowest bit counts, so 3 turns inversion on and 2 turns it off.
            modes_.style.inverted = (parameter & kInversionOnBit) != 0;
            break;
        case kFeedLines: {
            // Prints what waits and feeds n lines in all: a line feed is GS d 1.
            int blankLines = parameter;
            if (!line_.empty()) {
                printLine();
                // The waiting line uses up one of the n feeds: GS d 3 prints it and two blank
                // lines. GS d 0 still prints a waiting line.
                blankLines = blankLines > 0 ? blankLines - 1 : 0;
            }
            for (int i = 0; i < blankLines; ++i) {
                printLine();
            }
            break;
        }
        case kMotionUnits:
            // Motion units scale spacing and positions, which the text paper
            // does not show.
            break;
        default:
            break;
    }
}

void EscPosInterpreter::beginPiece() {
    if (pieceBegun_) {
        return;
    }
    // Set before the width is asked for, so the source is asked once per piece, even when its
    // answer is not used.
    pieceBegun_ = true;
    const std::optional<int> width = options_.paperWidth ? options_.paperWidth() : std::nullopt;
    // A width outside 1 to kMaxPaperWidthMm is ignored like a missing one, and the piece keeps the
    // previous width.
    if (!width || *width == options_.paperWidthMm || *width < 1 || *width > kMaxPaperWidthMm) {
        return;
    }
    // Nothing of the piece is laid out yet, so the line starts afresh.
    options_.paperWidthMm = *width;
    line_ = LineLayout(*width);
    log_("paper width now " + std::to_string(*width) + " mm");
}

void EscPosInterpreter::printText(std::uint8_t byte) {
    beginPiece();
    // The check for an empty line keeps a wrap from printing a blank line first. After a wrap
    // line_ is empty, so the new line takes the justification now in force.
    if (!line_.empty() && !line_.fits(modes_.style)) {
        // The printer wraps a line that does not fit at the right margin.
        printLine();
    }
    if (line_.empty()) {
        // Justification is taken at the start of a line, as on the printer.
        lineAlignment_ = modes_.alignment;
    }
    line_.append(decodeByte(modes_.table, byte), modes_.style);
}

void EscPosInterpreter::printLine() {
    beginPiece();
    const std::string text = line_.render(lineAlignment_);
    // The line goes out with the justification it started with, so an ESC a in mid-line affects
    // the next line. line_ is cleared only after the paper has had its cells.
    keepPaperError(paper_.printLine(PrintedLine{text, line_.cells(), lineAlignment_, modes_.style,
                                                modes_.lineSpacingDots, options_.paperWidthMm}));
    line_.clear();
}

void EscPosInterpreter::cut() {
    // The cutter cuts below the last line, so a line still waiting is printed
    // first rather than lost.
    if (!line_.empty()) {
        printLine();
    }
    // The piece's bytes end with its cut command.
    keepChunkUpTo(chunkAt_ + 1);
    keepPaperError(paper_.cut());
    // What comes after the cut (status queries, a reset) is no piece yet:
    // the next one takes its width when its first line is laid out.
    pieceBegun_ = false;
}

// end is one past the last byte to keep. Since chunkKept_ moves up to it, no byte is handed over
// twice, and a chunk that ends in a cut leaves nothing for feed to add.
void EscPosInterpreter::keepChunkUpTo(std::size_t end) {
    if (chunk_ != nullptr && end > chunkKept_) {
        keepPaperError(paper_.keepBytes(chunk_ + chunkKept_, end - chunkKept_));
        chunkKept_ = end;
    }
}

// Sets all four attributes at once, so a zero bit switches its attribute off: 0x30 gives double
// height and width and ends bold. Inversion has its own command and stays as it is.
void EscPosInterpreter::setPrintMode(std::uint8_t mode) {
    CharStyle& style = modes_.style;
    style.smallFont = (mode & kModeSmallFont) != 0;
    style.bold = (mode & kModeBold) != 0;
    style.doubleHeight = (mode & kModeDoubleHeight) != 0;
    style.doubleWidth = (mode & kModeDoubleWidth) != 0;
}

void EscPosInterpreter::setAlignment(std::uint8_t value) {
    // Both the numbers 0 to 2 and the digits "0" to "2" select a justification.
    switch (value) {
        case 0:
        case '0':
            modes_.alignment = Alignment::left;
            return;
        case 1:
        case '1':
            modes_.alignment = Alignment::centre;
            return;
        case 2:
        case '2':
            modes_.alignment = Alignment::right;
            return;
        default:
            // The justification in force is kept.
            reportIssue(commandOffset_, "invalid justification",
                        hexBytes({kEsc, kJustification, value}));
    }
}

void EscPosInterpreter::selectCodeTable(std::uint8_t number) {
    if (std::optional<CodeTable> table = codeTableFromNumber(number)) {
        modes_.table = *table;
        return;
    }
    reportIssue(commandOffset_, "code table not carried by this printer",
                hexBytes({kEsc, kCodeTable, number}));
}

void EscPosInterpreter::reportIssue(std::uint64_t offset, const std::string& what,
                                    const std::string& bytes) {
    const std::string message =
        "offset " + std::to_string(offset) + ": " + what + " " + bytes + ", skipped";
    log_(message);
    // The number of cells already waiting tells the paper where in the unfinished line the skipped
    // bytes stood.
    paper_.markUnknown(line_.cells().size(), bytes);
    if (options_.strictness == Strictness::strict && !firstIssue_) {
        firstIssue_ = message;
    }
}

// Keeps and logs the first failure only, so a paper that fails on every line does not fill the
// log. Interpretation goes on, and feed or finish returns the message.
void EscPosInterpreter::keepPaperError(const EmuStatus& status) {
    if (!status && !paperError_) {
        log_(status.message());
        paperError_ = status.message();
    }
}

}  // namespace printeremu
