#include "updater/sim/simulatedboard.h"

#include "updater/localtime.h"
#include "updater/log.h"
#include "updater/uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <mtd/mtd-user.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

SimulatedBoard::SimulatedBoard(std::string root) : root_(std::move(root)) {}

std::string SimulatedBoard::path(std::string_view boardPath) const {
    if (boardPath.empty() || boardPath.front() != '/') {
        return std::string(boardPath);
    }
    return root_ + std::string(boardPath);
}

void SimulatedBoard::reboot() {
    // The simulated real-time clock runs at the offset that the register's
    // firmware keeps in the board root, so the record shows the board's time.
    std::int64_t offsetSeconds = 0;
    std::ifstream offsetFile(path(kClockOffsetPath));
    if (!(offsetFile >> offsetSeconds)) {
        offsetSeconds = 0;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t boardSeconds = static_cast<std::int64_t>(now.tv_sec) + offsetSeconds;
    const std::string when =
        localTimeText(static_cast<std::uint32_t>(boardSeconds), "%d.%m.%Y %H:%M:%S");
    const std::string line = std::to_string(boardSeconds) + " " + when + "\n";

    ::mkdir(path("/sim").c_str(), 0755);
    UniqueFd record(
        ::open(path(kRebootsPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!record.isValid() || !writeAll(record.get(), line.data(), line.size())) {
        logSystemError("reboot record");
    }
}

bool SimulatedBoard::mtdGetInfo(int fd, MtdGeometry& geometry) const {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = ENOTTY;
        return false;
    }
    constexpr auto kMaxSize = std::numeric_limits<std::uint32_t>::max();
    geometry.writeSizeBytes = writeSizeBytes();
    geometry.type = geometry.writeSizeBytes > 1 ? MTD_NANDFLASH : MTD_NORFLASH;
    geometry.totalSizeBytes = static_cast<std::uint64_t>(status.st_size) > kMaxSize
                                  ? kMaxSize
                                  : static_cast<std::uint32_t>(status.st_size);
    geometry.eraseSizeBytes = kEraseSizeBytes;
    return true;
}

std::uint32_t SimulatedBoard::writeSizeBytes() const {
    std::ifstream file(path(kWriteSizePath));
    std::uint32_t bytes = 1;
    if (!(file >> bytes) || bytes == 0) {
        return 1;
    }
    return bytes;
}

bool SimulatedBoard::mtdWrite(int fd, const std::uint8_t* data, std::uint32_t length) const {
    const std::uint32_t page = writeSizeBytes();
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return false;
    }
    if (static_cast<std::uint64_t>(at) % page != 0 || length % page != 0) {
        errno = EINVAL;
        return false;
    }
    return writeAll(fd, data, length);
}

bool SimulatedBoard::mtdUnlock(int /*fd*/, std::uint32_t /*startBytes*/,
                               std::uint32_t /*lengthBytes*/) const {
    return true;
}

bool SimulatedBoard::mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const {
    // Refuses what the flash driver refuses: a region off the erase block
    // grid or past the partition's end. Growing the file would change the
    // partition's size.
    MtdGeometry geometry;
    if (!mtdGetInfo(fd, geometry)) {
        return false;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(startBytes) + lengthBytes;
    if (startBytes % kEraseSizeBytes != 0 || lengthBytes % kEraseSizeBytes != 0 ||
        end > geometry.totalSizeBytes) {
        errno = EINVAL;
        return false;
    }
    const std::vector<std::uint8_t> erased(std::min<std::uint32_t>(lengthBytes, kEraseSizeBytes),
                                           0xFF);
    std::uint64_t at = startBytes;
    while (at < end) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(erased.size(), end - at));
        const ssize_t written = ::pwrite(fd, erased.data(), piece, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace updater
