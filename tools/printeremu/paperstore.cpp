/*
 * Keeps the printed paper as numbered files in one directory. Text and raw bytes of the unfinished
 * piece are appended to two current files as they arrive, while its picture grows in memory only.
 * cut() moves both files to the next receipt number, writes the picture beside them as a PNG and
 * clears it for the next piece. After a restart the unfinished files are still there, so open()
 * replays the kept bytes into the new picture before any further line is printed.
 */
#include "tools/printeremu/paperstore.h"

#include "platform/uniquefile.h"
#include "tools/printeremu/pngwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace printeremu {
namespace {

constexpr mode_t kPaperFileMode = 0644;

constexpr std::string_view kReceiptPrefix = "receipt-";
// A piece's text, picture and bytes: every one of them takes its number.
constexpr std::string_view kReceiptSuffixes[] = {".txt", ".png", ".bin"};
constexpr const char* kPictureExtension = ".png";
constexpr const char* kBytesExtension = ".bin";
// Nine digits stay below 1,000,000,000, so the value fits a 32-bit unsigned and the number after
// it does too.
constexpr std::size_t kMaxReceiptDigits = 9;
// A capture is a few receipts' bytes; a file far larger is not read whole.
constexpr std::uintmax_t kMaxCaptureBytes = 64 * 1024 * 1024;

// The number in a name of the form receipt-NNNN.txt (or .png, .bin), or 0
// for any other name.
unsigned receiptNumber(std::string_view name) {
    std::size_t suffixSize = 0;
    for (std::string_view suffix : kReceiptSuffixes) {
        // The strict comparison asks for at least one character between: receipt-.txt has 12
        // characters, just the prefix and suffix, and is no match. For receipt-0042.png the four
        // characters between are read as 42.
        if (name.size() > kReceiptPrefix.size() + suffix.size() &&
            name.substr(name.size() - suffix.size()) == suffix) {
            suffixSize = suffix.size();
        }
    }
    if (suffixSize == 0 || name.substr(0, kReceiptPrefix.size()) != kReceiptPrefix) {
        return 0;
    }
    const std::string_view digits =
        name.substr(kReceiptPrefix.size(), name.size() - kReceiptPrefix.size() - suffixSize);
    if (digits.size() > kMaxReceiptDigits) {
        return 0;
    }
    unsigned number = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    return number;
}

// An empty directory gives 0, and so does one that cannot be opened, so the caller has to look at
// failure before it uses the number.
unsigned highestReceiptNumber(const std::filesystem::path& directory, std::error_code& failure) {
    unsigned highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
        highest = std::max(highest, receiptNumber(entry.path().filename().string()));
    }
    return highest;
}

EmuStatus writeAll(int fd, const char* bytes, std::size_t size, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < size) {
        // write() may take only part of the data, so the loop goes on from where it stopped. A
        // call broken off by a signal before anything was written is tried again.
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return EmuStatus::error("cannot write " + path.string() + ": " + errnoText(errno));
        }
        done += static_cast<std::size_t>(written);
    }
    return EmuStatus::ok();
}

EmuStatus openForAppend(platform::UniqueFd& fd, const std::filesystem::path& path) {
    // Only the first write after the start or after a cut opens the file; later ones reuse the
    // descriptor.
    if (!fd.isValid()) {
        // Appends, so paper left unfinished by an earlier run stays in front.
        fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPaperFileMode));
        if (!fd.isValid()) {
            return EmuStatus::error("cannot open " + path.string() + ": " + errnoText(errno));
        }
    }
    return EmuStatus::ok();
}

}  // namespace

PaperStore::PaperStore(std::filesystem::path directory, unsigned nextNumber, Options options)
    : directory_(std::move(directory)), nextNumber_(nextNumber), options_(std::move(options)) {
    if (options_.fonts) {
        picture_.emplace(options_.fonts, options_.paperWidthMm);
    }
}

EmuStatus readPrinterBytes(const std::filesystem::path& path, std::string& bytes) {
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        return EmuStatus::error("cannot read " + path.string() + ": " + failure.message());
    }
    if (size > kMaxCaptureBytes) {
        return EmuStatus::error(path.string() + " is too large for a printer capture (" +
                                std::to_string(size) + " bytes)");
    }
    platform::UniqueFile file = platform::UniqueFile::open(path.string(), "rb");
    if (!file.isValid()) {
        return EmuStatus::error("cannot open " + path.string() + ": " + errnoText(errno));
    }
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size() || std::ferror(file.get()) != 0) {
        return EmuStatus::error("cannot read " + path.string());
    }
    return EmuStatus::ok();
}

// Draws the paper that an earlier run left after its last cut again from
// its bytes, so that the next piece's picture holds all that its text does.
class PaperStore::LeftoverPaper : public PaperSink {
  public:
    // Passes lines and marks on to the picture alone. keepBytes() stays the base's version that
    // does nothing, so the replay does not append the same bytes to the file again.
    explicit LeftoverPaper(PaperPicture& picture) : picture_(picture) {}
    EmuStatus printLine(const PrintedLine& line) override {
        picture_.addLine(line);
        return EmuStatus::ok();
    }
    EmuStatus cut() override { return EmuStatus::ok(); }
    void markUnknown(std::size_t cellIndex, std::string_view hexBytes) override {
        picture_.markUnknown(cellIndex, hexBytes);
    }

  private:
    PaperPicture& picture_;
};

void PaperStore::redrawLeftover() {
    std::error_code failure;
    if (!picture_ || !std::filesystem::exists(currentBytesPath(), failure)) {
        return;
    }
    std::string bytes;
    EmuStatus read = readPrinterBytes(currentBytesPath(), bytes);
    // Unreadable bytes cost only the picture's beginning: the store still opens and the earlier
    // text stays in its file.
    if (!read) {
        if (options_.log) {
            options_.log(read.message() + "; the next picture starts without it");
        }
        return;
    }
    LeftoverPaper leftover(*picture_);
    EscPosInterpreter interpreter(
        {options_.paperWidthMm, Strictness::lenient, {}}, leftover,
        [] { return std::optional<std::uint8_t>(); }, [](std::string_view) {});
    std::vector<std::uint8_t> replies;
    // Replaying the bytes rebuilds the lines and marks in picture_. The replies the interpreter
    // gathers are discarded, as no register is waiting for them.
    static_cast<void>(interpreter.feed(bytes, replies));
    static_cast<void>(interpreter.finish());
}

std::unique_ptr<PaperStore> PaperStore::open(const std::filesystem::path& directory,
                                             Options options, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) {
        error = "cannot create paper directory " + directory.string() + ": " + failure.message();
        return nullptr;
    }
    const unsigned highest = highestReceiptNumber(directory, failure);
    if (failure) {
        error = "cannot read paper directory " + directory.string() + ": " + failure.message();
        return nullptr;
    }
    // Numbering goes on after the highest number and fills no gaps: with 1, 2 and 7 present the
    // next piece is 8.
    std::unique_ptr<PaperStore> store(new PaperStore(directory, highest + 1, std::move(options)));
    store->redrawLeftover();
    return store;
}

std::filesystem::path PaperStore::nextReceiptPath() const {
    char name[32];
    // Four digits are the least, not the limit: 7 gives receipt-0007.txt and 12345 gives
    // receipt-12345.txt.
    std::snprintf(name, sizeof name, "receipt-%04u.txt", nextNumber_);
    return directory_ / name;
}

EmuStatus PaperStore::printLine(const PrintedLine& line) {
    const std::filesystem::path path = currentPath();
    EmuStatus opened = openForAppend(current_, path);
    if (!opened) {
        return opened;
    }
    // empty() also looks at waiting markers, so a width change after a mark or a line does not
    // throw the picture away; the piece keeps the width it has.
    if (picture_ && picture_->empty() && picture_->paperWidthMm() != line.paperWidthMm) {
        // A piece's first line: the picture is as wide as the paper it is on.
        picture_.emplace(options_.fonts, line.paperWidthMm);
    }
    std::string whole(line.text);
    whole.push_back('\n');
    EmuStatus written = writeAll(current_.get(), whole.data(), whole.size(), path);
    if (written && picture_) {
        picture_->addLine(line);
    }
    return written;
}

void PaperStore::markUnknown(std::size_t cellIndex, std::string_view hexBytes) {
    if (picture_) {
        picture_->markUnknown(cellIndex, hexBytes);
    }
}

EmuStatus PaperStore::keepBytes(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = currentBytesPath();
    EmuStatus opened = openForAppend(currentBytes_, path);
    if (!opened) {
        return opened;
    }
    return writeAll(currentBytes_.get(), reinterpret_cast<const char*>(data), size, path);
}

EmuStatus PaperStore::cut() {
    // The descriptors are let go before the files are renamed, so the next piece opens new ones. A
    // descriptor kept across the rename would go on writing into the finished receipt.
    current_.reset();
    currentBytes_.reset();
    const std::filesystem::path receipt = nextReceiptPath();
    std::filesystem::path bytes = receipt;
    bytes.replace_extension(kBytesExtension);
    // Both moves are made while the list is built, before either result is looked at, so a failure
    // with the text does not stop the bytes from being moved.
    for (const EmuStatus& moved :
         {moveCurrent(currentPath(), receipt), moveCurrent(currentBytesPath(), bytes)}) {
        if (!moved) {
            return moved;
        }
    }
    // The number advances before the picture is written, so a piece whose PNG fails still keeps
    // its number and the next piece takes a new one.
    ++nextNumber_;
    if (!picture_) {
        return EmuStatus::ok();
    }
    std::filesystem::path picturePath = receipt;
    picturePath.replace_extension(kPictureExtension);
    picture_->finishPiece();
    EmuStatus drawn = writePicturePng(picturePath, *picture_);
    if (drawn && options_.log) {
        if (picture_->markerCount() > 0) {
            options_.log(picturePath.filename().string() + ": " +
                         std::to_string(picture_->markerCount()) +
                         " unknown command(s) or byte(s) marked");
        }
        if (picture_->truncated()) {
            options_.log(picturePath.filename().string() +
                         ": the piece is longer than the picture can show; its text has it all");
        }
    }
    // Cleared even when drawing failed, so the next piece does not start with this one's lines.
    picture_->clear();
    return drawn;
}

EmuStatus PaperStore::moveCurrent(const std::filesystem::path& current,
                                  const std::filesystem::path& receipt) {
    std::error_code failure;
    if (std::filesystem::exists(current, failure)) {
        std::filesystem::rename(current, receipt, failure);
        if (failure) {
            return EmuStatus::error("cannot move " + current.string() + " to " + receipt.string() +
                                    ": " + failure.message());
        }
        return EmuStatus::ok();
    }
    // A cut of blank paper is still a piece of paper.
    platform::UniqueFd empty(
        ::open(receipt.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPaperFileMode));
    // O_EXCL makes the open fail when the receipt already exists, so a blank piece cannot take the
    // place of an earlier one.
    if (!empty.isValid()) {
        return EmuStatus::error("cannot create " + receipt.string() + ": " + errnoText(errno));
    }
    return EmuStatus::ok();
}

}  // namespace printeremu
