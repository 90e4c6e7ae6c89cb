#include "platform/linuxboard.h"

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
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

bool LinuxBoard::isPlainFileName(std::string_view name) {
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
    return std::system(command.c_str()) == 0;
}

bool DeviceBoard::setClock(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return false;
    }
    char text[32];
    if (std::strftime(text, sizeof text, "'%Y-%m-%d %H:%M:%S'", &local) == 0) {
        return false;
    }
    return runShell(std::string("date -s ") + text + " && hwclock -w");
}

bool DeviceBoard::mountCard() {
    return runShell("mount -t vfat " + std::string(kCardDevicePath) + " " +
                    std::string(kCardMountPath) + " -o sync");
}

bool DeviceBoard::cardMounted() const {
    struct stat mountPoint {};
    struct stat parent {};
    const std::string point(kCardMountPath);
    return ::stat(point.c_str(), &mountPoint) == 0 &&
           ::stat((point + "..").c_str(), &parent) == 0 && mountPoint.st_dev != parent.st_dev;
}

std::optional<std::uint64_t> DeviceBoard::cardAvailableBytes() const {
    return availableBytesAt(std::string(kCardMountPath));
}

bool DeviceBoard::removeNvFile(std::string_view name) {
    return isPlainFileName(name) && runShell("rm -rf /nv/" + std::string(name) + " && sync");
}

bool DeviceBoard::touchNvFile(std::string_view name) {
    return isPlainFileName(name) && runShell("touch /nv/" + std::string(name) + " && sync");
}

// ---------------------------------------------------------------- simulated

void SimulatedWriteFaults::armFromSwitch() {
    const std::string path = root_ + std::string(kPowerCutPath);
    std::ifstream in(path);
    long writes = 0;
    std::string how;
    if (!(in >> writes >> how) || writes < 1 || (how != "torn" && how != "whole")) {
        return;
    }
    in.close();
    std::error_code error;
    fs::remove(path, error);
    writesUntilCut_ = writes;
    torn_ = how == "torn";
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
    if (writesUntilCut_ && --*writesUntilCut_ == 0) {
        writesUntilCut_.reset();
        powerGone_ = true;
        std::ofstream(root_ + std::string(kPowerCutFiredPath)) << "cut\n";
        return torn_ ? Verdict{count / 2, EIO} : Verdict{count, 0};
    }
    if (boardPath == kEepromDevicePath && pathExists(root_ + std::string(kEepromFaultPath))) {
        return {0, EIO};
    }
    return {count, 0};
}

SimulatedBoard::SimulatedBoard(std::string root) : root_(std::move(root)), faults_(root_) {
    std::ifstream offset(path(kClockOffsetPath));
    std::int64_t seconds = 0;
    if (offset >> seconds) {
        clockOffsetSeconds_ = seconds;
    }
}

std::string SimulatedBoard::path(std::string_view boardPath) const {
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
        return used < *capacity ? *capacity - used : 0;
    }
    return availableBytesAt(path(kCardMountPath));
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
    return used + growthBytes > *capacity ? ENOSPC : 0;
}

}  // namespace platform
