/*
 * Turns a file of captured printer bytes into one text and, when fonts are found, one picture for
 * each cut piece of paper. renderCapture reads the whole capture and runs it through an
 * EscPosInterpreter that prints on a PieceCollector; output files are written only once all pieces
 * are in memory. The interpreter must be finished before the pieces are taken, or a last line
 * without a line feed would be missing. Lack of fonts is reported only at the end, after the texts
 * are written.
 */
#include "tools/printeremu/capturerender.h"

#include "platform/uniquefile.h"
#include "tools/printeremu/paperfonts.h"
#include "tools/printeremu/paperpicture.h"
#include "tools/printeremu/paperstore.h"
#include "tools/printeremu/pngwriter.h"
#include "tools/printeremu/printeremulator.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace printeremu {
namespace {

namespace fs = std::filesystem;

// One length of paper between cuts. The picture stays empty when there are no fonts, while the
// text is filled either way.
struct Piece {
    std::string text;
    std::optional<PaperPicture> picture;
};

// The paper of a capture, kept in memory piece by piece.
class PieceCollector : public PaperSink {
  public:
    PieceCollector(std::shared_ptr<const PaperFonts> fonts, int paperWidthMm)
        : fonts_(std::move(fonts)), paperWidthMm_(paperWidthMm) {
        startPiece();
    }

    EmuStatus printLine(const PrintedLine& line) override {
        current_.text.append(line.text);
        current_.text.push_back('\n');
        // Blank lines count too, so paper that was merely fed after the last cut still makes a
        // piece.
        printedSinceCut_ = true;
        if (current_.picture) {
            current_.picture->addLine(line);
        }
        return EmuStatus::ok();
    }

    EmuStatus cut() override {
        // The move leaves current_ in no defined state, so startPiece has to follow. A cut with
        // nothing printed before it still yields a piece, an empty one.
        pieces_.push_back(std::move(current_));
        startPiece();
        return EmuStatus::ok();
    }

    void markUnknown(std::size_t cellIndex, std::string_view hexBytes) override {
        // A skipped command alone makes the paper count as used, so its marker is not dropped with
        // the tail after the last cut.
        printedSinceCut_ = true;
        if (current_.picture) {
            current_.picture->markUnknown(cellIndex, hexBytes);
        }
    }

    // The pieces, with the paper after the last cut as one more when
    // anything is on it, or as the only one when nothing was cut.
    std::vector<Piece> takePieces() {
        // After a final cut followed by just a status query, nothing is added. An empty capture
        // still gives one empty piece. The members are moved from, so this is called once, at the
        // end.
        if (printedSinceCut_ || pieces_.empty()) {
            pieces_.push_back(std::move(current_));
        }
        return std::move(pieces_);
    }

  private:
    void startPiece() {
        current_ = Piece{};
        if (fonts_) {
            current_.picture.emplace(fonts_, paperWidthMm_);
        }
        printedSinceCut_ = false;
    }

    std::shared_ptr<const PaperFonts> fonts_;
    int paperWidthMm_;
    Piece current_;
    bool printedSinceCut_ = false;
    std::vector<Piece> pieces_;
};

// Written beside its place and renamed over it, so a reader never sees half.
EmuStatus writeText(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".new";
    platform::UniqueFile file = platform::UniqueFile::open(temporary.string(), "wb");
    if (!file.isValid()) {
        return EmuStatus::error("cannot create " + temporary.string() + ": " + errnoText(errno));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    std::error_code failure;
    // reset comes first so that the file is closed on either path before it is removed or renamed.
    // Its result counts because buffered text may reach the disk only on closing.
    if (file.reset() != 0 || !written) {
        fs::remove(temporary, failure);
        return EmuStatus::error("cannot write " + temporary.string() + ": " + errnoText(errno));
    }
    fs::rename(temporary, path, failure);
    if (failure) {
        return EmuStatus::error("cannot move " + temporary.string() + " to " + path.string() +
                                ": " + failure.message());
    }
    return EmuStatus::ok();
}

// Compares the files themselves, not the spelling of their paths, so a link to the capture is
// recognised as well. An error counts as different.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code failure;
    return fs::equivalent(a, b, failure) && !failure;
}

}  // namespace

EmuStatus renderCapture(const CaptureRenderOptions& options, CaptureRenderResult& result) {
    result = CaptureRenderResult{};
    if (options.paperWidthMm < 1 || options.paperWidthMm > kMaxPaperWidthMm) {
        return EmuStatus::error("paper width must be 1 to " + std::to_string(kMaxPaperWidthMm) +
                                " mm, not " + std::to_string(options.paperWidthMm));
    }
    std::string bytes;
    EmuStatus read = readPrinterBytes(options.capture, bytes);
    if (!read) {
        return read;
    }
    std::string fontError;
    std::shared_ptr<const PaperFonts> fonts = PaperFonts::find(options.fontDirectory, fontError);

    PieceCollector paper(fonts, options.paperWidthMm);
    const LogSink log = options.log ? options.log : [](std::string_view) {};
    // A capture has no register to answer: status queries go unanswered.
    EscPosInterpreter interpreter(
        {options.paperWidthMm, Strictness::lenient, {}}, paper,
        [] { return std::optional<std::uint8_t>(); }, log);
    std::vector<std::uint8_t> replies;
    // Lenient mode reports no unknown command as an error, and the collector's printLine and cut
    // always return ok.
    static_cast<void>(interpreter.feed(bytes, replies));
    static_cast<void>(interpreter.finish());
    std::vector<Piece> pieces = paper.takePieces();

    const fs::path directory =
        options.outDirectory.empty() ? options.capture.parent_path() : options.outDirectory;
    // A capture given as a bare file name has no parent path; the directory is then empty and the
    // outputs go to the current directory.
    if (!directory.empty()) {
        std::error_code failure;
        fs::create_directories(directory, failure);
        if (failure) {
            return EmuStatus::error("cannot create " + directory.string() + ": " +
                                    failure.message());
        }
    }
    const std::string stem = options.capture.stem().string();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string name = pieces.size() == 1 ? stem : stem + "-" + std::to_string(i + 1);
        const fs::path text = directory / (name + ".txt");
        const fs::path picture = directory / (name + ".png");
        for (const fs::path& output : {text, picture}) {
            // A capture named receipt.txt that holds a single piece would otherwise be overwritten
            // by its own text. Both names are checked before either file of the piece is written.
            if (sameFile(output, options.capture)) {
                return EmuStatus::error("not writing " + output.string() +
                                        ": it is the capture itself");
            }
        }
        EmuStatus written = writeText(text, pieces[i].text);
        if (!written) {
            return written;
        }
        result.written.push_back(text);
        if (PaperPicture* drawn = pieces[i].picture ? &*pieces[i].picture : nullptr) {
            drawn->finishPiece();
            written = writePicturePng(picture, *drawn);
            if (!written) {
                return written;
            }
            result.written.push_back(picture);
            result.markers += drawn->markerCount();
        }
    }
    result.pieces = pieces.size();
    if (!fonts) {
        return EmuStatus::error(pictureless(fontError));
    }
    return EmuStatus::ok();
}

}  // namespace printeremu
