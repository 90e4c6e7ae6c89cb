/*
 * Performs positioned reads, writes, renames and syncs on board files, and lets the board or a
 * test plan make them fail. Paths arrive as board paths and are turned into real ones by board(),
 * so a board must be installed before any file is opened. Operations on an open file first pass
 * accessAllowed(), and their failures leave an errno in error_ for the caller. Two process-wide
 * slots hold the installed write and read fault plans, which the scoped classes swap in and out
 * without locking.
 */
#include "platform/boardfile.h"

#include "platform/board.h"

#include <cerrno>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

WriteFaults*& installedFaults() {
    static WriteFaults* installed = nullptr;
    return installed;
}

// A test's plan when one is in place, else the board's own switches.
WriteFaults* activeWriteFaults() {
    WriteFaults* installed = installedFaults();
    // An installed plan replaces the board's switches entirely; the two are not combined.
    return installed != nullptr ? installed : board().writeFaults();
}

ReadFaults*& installedReadFaults() {
    static ReadFaults* installed = nullptr;
    return installed;
}

int openFlags(BoardFile::Mode mode) {
    switch (mode) {
        case BoardFile::Mode::Read:
            return O_RDONLY;
        case BoardFile::Mode::Update:
            return O_RDWR;
        case BoardFile::Mode::Create:
            return O_RDWR | O_CREAT | O_TRUNC;
        case BoardFile::Mode::UpdateOrCreate:
            return O_RDWR | O_CREAT;
    }
    // Reached only for a value outside the enumerators; it falls back to the mode that cannot
    // change the file.
    return O_RDONLY;
}

bool fitsOffset(std::int64_t offset, std::size_t count) {
    // Subtracting count from the maximum avoids the signed overflow that offset + count could
    // cause. With a count of 10 the last accepted offset is the maximum minus 10.
    return offset >= 0 && static_cast<std::uint64_t>(offset) <=
                              static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - count;
}

}  // namespace

ScopedWriteFaults::ScopedWriteFaults(WriteFaults& faults) : previous_(installedFaults()) {
    // The slot keeps a bare pointer, so the plan must outlive this object. Nested scopes must end
    // in reverse order, or a destructor would put back the wrong plan.
    installedFaults() = &faults;
}

ScopedWriteFaults::~ScopedWriteFaults() {
    installedFaults() = previous_;
}

ScopedReadFaults::ScopedReadFaults(ReadFaults& faults) : previous_(installedReadFaults()) {
    installedReadFaults() = &faults;
}

ScopedReadFaults::~ScopedReadFaults() {
    installedReadFaults() = previous_;
}

BoardFile BoardFile::open(std::string_view boardPath, Mode mode) {
    BoardFile file{UniqueFd{}, std::string(boardPath)};
    // Asked before the real open, so a refused Create neither makes nor empties the file.
    const int refused = board().fileAccessError(boardPath);
    if (refused != 0) {
        file.error_ = refused;
        return file;
    }
    const std::string real = board().path(boardPath);
    int fd = -1;
    do {
        // The 0644 permissions matter only when the call creates the file, and the process umask
        // still applies.
        fd = ::open(real.c_str(), openFlags(mode) | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error_ = errno;
        return file;
    }
    file.fd_.reset(fd);
    return file;
}

bool BoardFile::exists(std::string_view boardPath) {
    if (board().fileAccessError(boardPath) != 0) {
        return false;
    }
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return std::filesystem::exists(board().path(boardPath), error);
}

bool BoardFile::rename(std::string_view fromBoardPath, std::string_view toBoardPath) {
    if (board().fileAccessError(fromBoardPath) != 0 || board().fileAccessError(toBoardPath) != 0) {
        return false;
    }
    const std::filesystem::path to(board().path(toBoardPath));
    if (::rename(board().path(fromBoardPath).c_str(), to.c_str()) != 0) {
        return false;
    }
    // The rename is an entry in the directory, so the directory itself is synced to make it last
    // through a power cut. If that sync fails, the result is false although the new name is
    // already in place.
    const std::string directory = to.parent_path().empty() ? "." : to.parent_path().string();
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.isValid() && ::fsync(fd.get()) == 0;
}

bool BoardFile::remove(std::string_view boardPath) {
    if (board().fileAccessError(boardPath) != 0) {
        return false;
    }
    const std::string real = board().path(boardPath);
    return ::unlink(real.c_str()) == 0 || errno == ENOENT;
}

bool BoardFile::accessAllowed() {
    if (!fd_.isValid()) {
        error_ = EBADF;
        return false;
    }
    // Asked again on each operation, because a card can be pulled after its file was opened.
    const int refused = board().fileAccessError(boardPath_);
    if (refused != 0) {
        error_ = refused;
        return false;
    }
    return true;
}

std::optional<std::size_t> BoardFile::readSomeAt(std::int64_t offset, std::uint8_t* out,
                                                 std::size_t count) {
    if (!accessAllowed()) {
        return std::nullopt;
    }
    if (!fitsOffset(offset, count)) {
        error_ = EINVAL;
        return std::nullopt;
    }
    if (ReadFaults* faults = installedReadFaults()) {
        // Asked once per call, not per pread, so a plan counting reads is not thrown off by
        // partial reads or signals.
        const int injected = faults->beforeRead(boardPath_, offset, count);
        if (injected != 0) {
            error_ = injected;
            return std::nullopt;
        }
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_.get(), out + done, count - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error_ = errno;
            return std::nullopt;
        }
        if (n == 0) {
            // End of file is not an error: reading 8 bytes at offset 6 of a 10-byte file returns
            // 4.
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool BoardFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    const std::optional<std::size_t> got = readSomeAt(offset, out, count);
    if (got && *got != count) {
        // Zero tells a short file from a failed read, whose errno stays in error_.
        error_ = 0;
    }
    return got && *got == count;
}

bool BoardFile::writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) {
    if (!accessAllowed()) {
        return false;
    }
    if (!fitsOffset(offset, count)) {
        error_ = EINVAL;
        return false;
    }
    if (count == 0) {
        return true;
    }
    const std::optional<std::int64_t> current = size();
    if (!current) {
        return false;
    }
    // Only growth needs room: 30 bytes at offset 90 of a 100-byte file end at 120, so the board is
    // asked about 20.
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    if (end > *current) {
        const int full =
            board().fileGrowthError(boardPath_, static_cast<std::uint64_t>(end - *current));
        if (full != 0) {
            error_ = full;
            return false;
        }
    }
    std::size_t allowed = count;
    int injected = 0;
    WriteFaults* faults = activeWriteFaults();
    if (faults != nullptr) {
        const WriteFaults::Verdict verdict = faults->beforeWrite(boardPath_, offset, count);
        // The plan may cut the write short but never lengthen it. A verdict of 200 bytes and error
        // 0 for a 512-byte write stores 200 bytes, then fails with EIO below.
        allowed = verdict.bytesWritten < count ? verdict.bytesWritten : count;
        injected = verdict.error;
    }
    std::size_t done = 0;
    while (done < allowed) {
        const ssize_t n = ::pwrite(fd_.get(), data + done, allowed - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A pwrite that returns 0 counts as EIO, since retrying it could loop forever.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (faults != nullptr) {
        // Runs once the permitted bytes are written, also when the plan makes the write fail; a
        // real pwrite error returns before it.
        faults->afterWrite(boardPath_);
    }
    if (injected != 0 || allowed < count) {
        error_ = injected != 0 ? injected : EIO;
        return false;
    }
    return true;
}

std::optional<std::int64_t> BoardFile::size() {
    if (!accessAllowed()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        error_ = errno;
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool BoardFile::truncate(std::int64_t length) {
    if (!accessAllowed()) {
        return false;
    }
    if (length < 0 || !fitsOffset(length, 0)) {
        error_ = EINVAL;
        return false;
    }
    if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool BoardFile::sync() {
    if (!accessAllowed()) {
        return false;
    }
    if (::fsync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool BoardFile::syncData() {
    if (!accessAllowed()) {
        return false;
    }
    WriteFaults* faults = activeWriteFaults();
    const int injected = faults != nullptr ? faults->beforeBarrier(boardPath_) : 0;
    // An injected error returns before fdatasync, so nothing is forced to the disk by this call.
    if (injected != 0) {
        error_ = injected;
        return false;
    }
    if (::fdatasync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool BoardFile::close() {
    if (!fd_.isValid()) {
        return false;
    }
    // A refusal does not stop the descriptor from being released; it only turns the result to
    // false, without setting error_.
    const bool refused = board().fileAccessError(boardPath_) != 0;
    if (fd_.reset() != 0) {
        error_ = errno;
        return false;
    }
    return !refused;
}

}  // namespace platform
