/*
 * Emulates the board inside a directory: board paths are mapped under the root, and small files in
 * sim/ stand for the clock offset, the mount and the card's size. The offset is loaded once and
 * then held in memory, while the mount and the size are looked up again on each query, so outside
 * changes take effect at once. Around a write, beforeWrite decides how many bytes may pass and
 * afterWrite ends the process once a power cut has fired; they share their state under one mutex.
 */
#include "platform/sim/simulatedboard.h"

#include "platform/uniquefd.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Flushes what the kernel holds of the directory's entries and files to its
// disk, as sync does for the board's /nv/.
bool syncDirectory(const std::string& directory) {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.isValid() && ::syncfs(fd.get()) == 0;
}

}  // namespace

void SimulatedWriteFaults::armFromSwitch() {
    const std::string path = root_ + std::string(kPowerCutPath);
    std::ifstream in(path);
    long writes = 0;
    std::string how;
    // A switch that does not parse stays in place and is read again at the next write.
    if (!(in >> writes >> how) || writes < 1 || (how != "torn" && how != "whole")) {
        return;
    }
    in.close();
    std::error_code error;
    // Removed as it is armed, so that a restarted process does not meet the same cut again.
    fs::remove(path, error);
    writesUntilCut_ = writes;
    torn_ = how == "torn";
}

// The power goes at the cut itself: the torn or whole bytes of the cut
// write are in the file, and not one byte of an answer leaves after them.
void SimulatedWriteFaults::afterWrite(std::string_view) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (powerGone_) {
        ::kill(::getpid(), SIGKILL);
    }
}

WriteFaults::Verdict SimulatedWriteFaults::beforeWrite(std::string_view boardPath, std::int64_t,
                                                       std::size_t count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (powerGone_) {
        ::kill(::getpid(), SIGKILL);
    }
    if (!writesUntilCut_) {
        armFromSwitch();
    }
    // The write that finds the switch counts as the first: "3 torn" passes two writes and cuts the
    // third, and "1 torn" cuts at once. EEPROM writes that fail below are counted too.
    if (writesUntilCut_ && --*writesUntilCut_ == 0) {
        writesUntilCut_.reset();
        powerGone_ = true;
        // The marker is written and closed here, because the process runs nothing more after
        // SIGKILL.
        std::ofstream(root_ + std::string(kPowerCutFiredPath)) << "cut\n";
        // A torn write of 5 bytes lets 2 through and reports EIO.
        return torn_ ? Verdict{count / 2, EIO} : Verdict{count, 0};
    }
    if (boardPath == kEepromDevicePath && pathExists(root_ + std::string(kEepromFaultPath))) {
        return {0, EIO};
    }
    return {count, 0};
}

// faults_ is built from the member root_, so root_ must stay declared before it. Without a
// readable offset file the clock runs at the system's time.
SimulatedBoard::SimulatedBoard(std::string root) : root_(std::move(root)), faults_(root_) {
    std::ifstream offset(path(kClockOffsetPath));
    std::int64_t seconds = 0;
    if (offset >> seconds) {
        clockOffsetSeconds_ = seconds;
    }
}

std::string SimulatedBoard::path(std::string_view boardPath) const {
    // With root ".", "/nv/a" becomes "./nv/a"; a path without a leading slash passes unchanged.
    if (boardPath.empty() || boardPath.front() != '/') {
        return std::string(boardPath);
    }
    return root_ + std::string(boardPath);
}

std::int64_t SimulatedBoard::nowSeconds() const {
    return systemSeconds() + clockOffsetSeconds_.load();
}

// The new offset is written before it takes effect, so a clock that the
// running process shows is one that a restart shows too.
bool SimulatedBoard::setClock(std::int64_t seconds) {
    // Asked for 4600 when the system says 1000, the offset is 3600, and a minute later the clock
    // shows 4660.
    const std::int64_t offset = seconds - systemSeconds();
    std::error_code error;
    fs::create_directories(path("/sim"), error);
    const std::string file = path(kClockOffsetPath);
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << offset << '\n';
        out.flush();
        if (!out) {
            return false;
        }
    }
    // The rename replaces the old offset in one step, so a reader finds either the old number or
    // the new one. On failure the old one stays in force.
    fs::rename(temporary, file, error);
    if (error) {
        return false;
    }
    clockOffsetSeconds_ = offset;
    return true;
}

bool SimulatedBoard::mountCard() {
    if (!cardInserted()) {
        return false;
    }
    std::error_code error;
    fs::create_directories(path(kCardMountPath), error);
    fs::create_directories(path("/sim"), error);
    std::ofstream record(path(kCardMountRecordPath), std::ios::trunc);
    record << "mounted\n";
    record.flush();
    return static_cast<bool>(record);
}

bool SimulatedBoard::cardMounted() const {
    std::error_code error;
    // Taking the card out ends the mount without erasing the record, so putting it back makes it
    // count as mounted again.
    return cardInserted() && pathExists(path(kCardMountRecordPath)) &&
           fs::is_directory(path(kCardMountPath), error);
}

std::optional<std::uint64_t> SimulatedBoard::cardCapacityBytes() const {
    std::ifstream in(path(kCardCapacityPath));
    std::uint64_t bytes = 0;
    if (in >> bytes) {
        return bytes;
    }
    return std::nullopt;
}

// What the card's files take of a card of set capacity: their full sizes,
// since FAT allocates every cluster that a sparse file skips.
std::uint64_t SimulatedBoard::cardUsedBytes() const {
    std::uint64_t used = 0;
    std::error_code error;
    // A missing directory sets error at once and gives 0; an error on the way ends the walk with
    // the sum so far.
    for (fs::recursive_directory_iterator it(path(kCardMountPath), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError) {
                used += static_cast<std::uint64_t>(size);
            }
        }
    }
    return used;
}

std::optional<std::uint64_t> SimulatedBoard::cardAvailableBytes() const {
    if (!cardMounted()) {
        return std::nullopt;
    }
    if (const std::optional<std::uint64_t> capacity = cardCapacityBytes()) {
        const std::uint64_t used = cardUsedBytes();
        // The test keeps the unsigned difference from wrapping: 1200 bytes used of 1000 gives 0.
        return used < *capacity ? *capacity - used : 0;
    }
    return availableBytesAt(path(kCardMountPath));
}

std::optional<std::string> SimulatedBoard::cardMountOptions() const {
    if (!cardMounted()) {
        return std::nullopt;
    }
    std::ifstream in(path(kCardMountOptionsPath));
    std::string options;
    // Only the first word is read; an empty file gives the default.
    return in >> options ? options : std::string("rw,sync");
}

bool SimulatedBoard::removeNvFile(std::string_view name) {
    if (!isPlainFileName(name)) {
        return false;
    }
    std::error_code error;
    fs::remove_all(path("/nv/" + std::string(name)), error);
    return !error && syncDirectory(path("/nv"));
}

bool SimulatedBoard::touchNvFile(std::string_view name) {
    if (!isPlainFileName(name)) {
        return false;
    }
    const std::string file = path("/nv/" + std::string(name));
    // Opened without O_TRUNC, so an existing file keeps its content and only its times change, as
    // with touch.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return fd.isValid() && ::futimens(fd.get(), nullptr) == 0 && syncDirectory(path("/nv"));
}

int SimulatedBoard::fileAccessError(std::string_view boardPath) const {
    if (startsWith(boardPath, kCardMountPath) && !cardMounted()) {
        return EIO;
    }
    return 0;
}

int SimulatedBoard::fileGrowthError(std::string_view boardPath, std::uint64_t growthBytes) const {
    if (growthBytes == 0 || !startsWith(boardPath, kCardMountPath)) {
        return 0;
    }
    const std::optional<std::uint64_t> capacity = cardCapacityBytes();
    if (!capacity) {
        return 0;
    }
    const std::uint64_t used = cardUsedBytes();
    // Filling the card exactly is allowed: with 900 of 1000 bytes used, 100 more pass and 101 give
    // ENOSPC.
    return used + growthBytes > *capacity ? ENOSPC : 0;
}

}  // namespace platform
