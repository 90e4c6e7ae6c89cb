/*
 * Implements the board on Linux system calls, with path() as the point where the device and the
 * simulated board differ. Shell commands on the simulated board pass through boardCommand(), which
 * maps board paths with path(); the device runs them unchanged. The simulated clock adds an offset
 * read once, at construction.
 */
#include "platform/linuxboard.h"

#include "platform/uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::int64_t LinuxBoard::nowSeconds() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

void LinuxBoard::sleepMs(std::int64_t ms) const {
    if (ms <= 0) {
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    // nanosleep stores the unslept time back, so a retry after a signal sleeps only the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

bool LinuxBoard::randomBytes(std::uint8_t* out, std::size_t count) const {
    UniqueFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        return false;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd.get(), out + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file counts as failure too, otherwise the loop would never end. On false, out may
        // already be partly filled.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LinuxBoard::seedPseudoRandom(unsigned seed) {
    std::srand(seed);
}

int LinuxBoard::pseudoRandom() {
    return std::rand();
}

int LinuxBoard::runShell(const std::string& command) {
    return std::system(boardCommand(command).c_str());
}

std::string LinuxBoard::boardCommand(const std::string& command) const {
    static constexpr std::string_view kBoardDirectories[] = {"/nv/", "/mnt/", "/sim/"};
    std::string out;
    std::size_t at = 0;
    while (at < command.size()) {
        // The last word has no space after it, so npos is clamped to the command's size.
        const std::size_t wordEnd = std::min(command.find(' ', at), command.size());
        const std::string_view word(command.data() + at, wordEnd - at);
        bool isBoardPath = false;
        for (std::string_view directory : kBoardDirectories) {
            isBoardPath = isBoardPath || word.substr(0, directory.size()) == directory;
        }
        if (isBoardPath) {
            // Quoted, so that a board root with spaces in it stays one word.
            out += '\'';
            for (char c : path(word)) {
                // A single-quoted shell string cannot contain a quote, so each one closes the
                // string, adds an escaped quote and reopens it.
                out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
            out += '\'';
        } else {
            out.append(word);
        }
        if (wordEnd < command.size()) {
            out += ' ';
        }
        at = wordEnd + 1;
    }
    return out;
}

std::string DeviceBoard::path(std::string_view boardPath) const {
    return std::string(boardPath);
}

SimulatedBoard::SimulatedBoard() {
    std::ifstream offset(path(kClockOffsetPath));
    std::int64_t seconds = 0;
    // A missing or unreadable offset leaves the clock at the PC's time.
    if (offset >> seconds) {
        clockOffsetSeconds_ = seconds;
    }
}

int DeviceBoard::runShell(const std::string& command) {
    return std::system(command.c_str());
}

std::string SimulatedBoard::path(std::string_view boardPath) const {
    if (boardPath.empty() || boardPath.front() != '/') {
        return std::string(boardPath);
    }
    // "/nv/X" becomes "./nv/X", relative to the working directory at the time of use.
    return "." + std::string(boardPath);
}

std::int64_t SimulatedBoard::nowSeconds() const {
    return LinuxBoard::nowSeconds() + clockOffsetSeconds_;
}

}  // namespace platform
