#include "updater/updaterboard.h"

#include "updater/log.h"
#include "updater/uniquefd.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mtd/mtd-user.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace updater {

std::string DeviceBoard::path(std::string_view boardPath) const {
    return std::string(boardPath);
}

void DeviceBoard::reboot() {
    // std::system gives -1 when no child process could be created or its status could not be
    // fetched.
    if (std::system("/sbin/reboot") == -1) {
        logSystemError("reboot");
    }
}

bool DeviceBoard::mtdGetInfo(int fd, MtdGeometry& geometry) const {
    mtd_info_user info{};
    if (::ioctl(fd, MEMGETINFO, &info) != 0) {
        return false;
    }
    geometry.type = info.type;
    geometry.totalSizeBytes = info.size;
    geometry.eraseSizeBytes = info.erasesize;
    geometry.writeSizeBytes = info.writesize == 0 ? 1 : info.writesize;
    return true;
}

bool DeviceBoard::mtdUnlock(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const {
    erase_info_user region{startBytes, lengthBytes};
    return ::ioctl(fd, MEMUNLOCK, &region) == 0;
}

bool DeviceBoard::mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const {
    erase_info_user region{startBytes, lengthBytes};
    return ::ioctl(fd, MEMERASE, &region) == 0;
}

bool DeviceBoard::mtdWrite(int fd, const std::uint8_t* data, std::uint32_t length) const {
    return writeAll(fd, data, length);
}

std::uint64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace updater
