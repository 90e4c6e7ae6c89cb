/*
 * Answers questions about the clock, random numbers, the card and /nv/ from the Linux system.
 * Queries use library and system calls or /proc, while the device's changes run as shell commands
 * whose exit status becomes the result. The shared base sends the card's device path through the
 * virtual path(), so a derived board can redirect it.
 */
#include "platform/linuxboard.h"

#include "platform/localtime.h"
#include "platform/uniquefd.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::int64_t LinuxBoard::systemSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

std::int64_t LinuxBoard::nowSeconds() const {
    return systemSeconds();
}

void LinuxBoard::sleepMs(std::int64_t ms) const {
    if (ms <= 0) {
        return;
    }
    // nanosleep writes the unslept time back into remaining when a signal interrupts it, so the
    // loop sleeps only the rest. 1500 ms starts as 1 s and 500000000 ns.
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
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
        // End of file counts as failure too, or the loop would never end. On false, out may be
        // partly filled.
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

bool LinuxBoard::cardInserted() const {
    return pathExists(path(kCardDevicePath));
}

std::optional<std::uint64_t> LinuxBoard::availableBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Both factors are widened first: 1048576 blocks of 4096 bytes make 4294967296, one more than
    // 32 bits hold.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

bool LinuxBoard::isPlainFileName(std::string_view name) {
    // The character test below would let "." and ".." through, and rm -rf must not be pointed at
    // /nv/ itself or its parent.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- device

std::string DeviceBoard::path(std::string_view boardPath) const {
    return std::string(boardPath);
}

bool DeviceBoard::runShell(const std::string& command) {
    // system gives a wait status, so a command killed by a signal or never started also reads as
    // false.
    return std::system(command.c_str()) == 0;
}

bool DeviceBoard::setClock(std::int64_t seconds) {
    // Checked before the cast to 32 bits, where 4294967296 would wrap to 0.
    if (seconds < 0 || seconds > LocalTime::kLastSecond) {
        return false;
    }
    const std::string text =
        LocalTime::text(static_cast<std::uint32_t>(seconds), "'%Y-%m-%d %H:%M:%S'");
    if (text.empty()) {
        return false;
    }
    // date reads the text as local time. If hwclock then fails, the result is false although the
    // system clock has already moved.
    return runShell("date -s " + text + " && hwclock -w");
}

bool DeviceBoard::mountCard() {
    return runShell("mount -t vfat " + std::string(kCardDevicePath) + " " +
                    std::string(kCardMountPath) + " -o sync");
}

bool DeviceBoard::cardMounted() const {
    struct stat mountPoint {};
    struct stat parent {};
    const std::string point(kCardMountPath);
    // A mounted file system has another device number than the directory above it. Appending ".."
    // relies on the mount path ending in a slash.
    return ::stat(point.c_str(), &mountPoint) == 0 &&
           ::stat((point + "..").c_str(), &parent) == 0 && mountPoint.st_dev != parent.st_dev;
}

std::optional<std::uint64_t> DeviceBoard::cardAvailableBytes() const {
    return availableBytesAt(std::string(kCardMountPath));
}

std::optional<std::string> DeviceBoard::cardMountOptions() const {
    // "device mount-point type options dump pass", one mount a line; the
    // last mount on the point is the one in force.
    std::ifstream mounts("/proc/mounts");
    // /proc/mounts lists the point without the trailing slash, so the last character is dropped
    // before comparing.
    const std::string point(kCardMountPath.substr(0, kCardMountPath.size() - 1));
    std::optional<std::string> found;
    std::string device;
    std::string mountPoint;
    std::string type;
    std::string options;
    std::string rest;
    while (mounts >> device >> mountPoint >> type >> options && std::getline(mounts, rest)) {
        if (mountPoint == point) {
            found = options;
        }
    }
    return found;
}

bool DeviceBoard::removeNvFile(std::string_view name) {
    // The name is checked before it enters the command. rm -rf also succeeds when the file is
    // absent.
    return isPlainFileName(name) && runShell("rm -rf /nv/" + std::string(name) + " && sync");
}

bool DeviceBoard::touchNvFile(std::string_view name) {
    return isPlainFileName(name) && runShell("touch /nv/" + std::string(name) + " && sync");
}

}  // namespace platform
