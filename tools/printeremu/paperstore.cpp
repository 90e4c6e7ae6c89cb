/*
 * Stores printed paper as files in one directory. open finds the highest receipt number present
 * and starts nextNumber_ one above it; from then on the number is counted in memory. printLine
 * opens the current file when current_ holds no descriptor and appends to it, and cut closes it
 * and renames it to the next receipt. The current file outlives the process, so a later run goes
 * on filling the same piece until a cut.
 */
#include "tools/printeremu/paperstore.h"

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
constexpr std::string_view kReceiptSuffix = ".txt";
// Nine digits stay below the limit of a 32-bit unsigned, so the sum in receiptNumber cannot
// overflow. Names with more digits are not counted as receipts.
constexpr std::size_t kMaxReceiptDigits = 9;

// The number in a name of the form receipt-NNNN.txt, or 0 for any other name.
unsigned receiptNumber(std::string_view name) {
    // The name must be longer than prefix and suffix together, which demands at least one digit
    // and keeps the two from overlapping.
    if (name.size() <= kReceiptPrefix.size() + kReceiptSuffix.size() ||
        name.substr(0, kReceiptPrefix.size()) != kReceiptPrefix ||
        name.substr(name.size() - kReceiptSuffix.size()) != kReceiptSuffix) {
        return 0;
    }
    const std::string_view digits = name.substr(
        kReceiptPrefix.size(), name.size() - kReceiptPrefix.size() - kReceiptSuffix.size());
    if (digits.size() > kMaxReceiptDigits) {
        return 0;
    }
    // receipt-0042.txt gives 42, and receipt-12a.txt gives 0. The 0 can mean "no receipt" because
    // numbering starts at 1.
    unsigned number = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(digit - '0');
    }
    return number;
}

unsigned highestReceiptNumber(const std::filesystem::path& directory, std::error_code& failure) {
    unsigned highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
        highest = std::max(highest, receiptNumber(entry.path().filename().string()));
    }
    return highest;
}

EmuStatus writeAll(int fd, const std::string& bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from done. A call interrupted by
    // a signal has written nothing and is repeated with the same bytes.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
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

}  // namespace

std::unique_ptr<PaperStore> PaperStore::open(const std::filesystem::path& directory,
                                             std::string& error) {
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
    // Gaps are not filled: with receipts 1, 2 and 7 present the next is 8, and an empty directory
    // starts at 1. The constructor is private, hence new rather than make_unique.
    return std::unique_ptr<PaperStore>(new PaperStore(directory, highest + 1));
}

std::filesystem::path PaperStore::nextReceiptPath() const {
    char name[32];
    // Four digits are a minimum, not a limit: 10000 is written in full, and receiptNumber reads it
    // back.
    std::snprintf(name, sizeof name, "receipt-%04u.txt", nextNumber_);
    return directory_ / name;
}

EmuStatus PaperStore::printLine(std::string_view line) {
    const std::filesystem::path path = currentPath();
    if (!current_.isValid()) {
        // Appends, so paper left unfinished by an earlier run stays in front.
        current_.reset(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPaperFileMode));
        if (!current_.isValid()) {
            return EmuStatus::error("cannot open " + path.string() + ": " + errnoText(errno));
        }
    }
    // Text and line end are joined so that they normally reach the file in a single write.
    std::string whole(line);
    whole.push_back('\n');
    return writeAll(current_.get(), whole, path);
}

EmuStatus PaperStore::cut() {
    // Closing comes first so that the next printLine opens a new current file. A descriptor kept
    // open would follow the renamed file, and later lines would land in the finished receipt.
    current_.reset();
    const std::filesystem::path current = currentPath();
    const std::filesystem::path receipt = nextReceiptPath();
    std::error_code failure;
    if (std::filesystem::exists(current, failure)) {
        std::filesystem::rename(current, receipt, failure);
        if (failure) {
            return EmuStatus::error("cannot move " + current.string() + " to " + receipt.string() +
                                    ": " + failure.message());
        }
    } else {
        // A cut of blank paper is still a piece of paper.
        platform::UniqueFd empty(
            ::open(receipt.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPaperFileMode));
        // O_EXCL makes the open fail when a file of that name already exists.
        if (!empty.isValid()) {
            return EmuStatus::error("cannot create " + receipt.string() + ": " + errnoText(errno));
        }
    }
    // Reached only when the cut succeeded, so after a failure the next cut tries the same number
    // again.
    ++nextNumber_;
    return EmuStatus::ok();
}

}  // namespace printeremu
