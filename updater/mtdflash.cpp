#include "updater/mtdflash.h"

#include "updater/log.h"
#include "updater/uniquefd.h"
#include "updater/updaterboard.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace updater {
namespace {

std::string deviceName(std::uint32_t device) {
    return "/dev/mtd" + std::to_string(device);
}

// Opens the partition and checks that the section fits; an invalid
// descriptor when it cannot be used. The geometry and the verdict are added
// to lines, for the caller to log now or only when the partition is refused.
UniqueFd openPartition(const Board& board, const std::string& name, std::uint32_t length,
                       MtdGeometry& geometry, std::string& lines) {
    UniqueFd fd(::open(board.path(name).c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.isValid()) {
        logSystemError("Open " + name);
        return fd;
    }
    if (!board.mtdGetInfo(fd.get(), geometry)) {
        logSystemError("MEMGETINFO " + name);
        return UniqueFd();
    }
    lines += formatText("MTD Type: %x\nMTD total size: %x bytes\nMTD erase size: %x bytes\n",
                        static_cast<unsigned>(geometry.type),
                        static_cast<unsigned>(geometry.totalSizeBytes),
                        static_cast<unsigned>(geometry.eraseSizeBytes));
    if (geometry.totalSizeBytes < length) {
        lines += "MTD too small for image\n";
        return UniqueFd();
    }
    return fd;
}

}  // namespace

bool MtdFlash::writePages(int fd, const std::uint8_t* data, std::uint32_t length,
                          std::uint32_t pageBytes) const {
    // NAND takes whole pages only: the section's last page is filled up with
    // 0xFF, what an erased page holds, so that only the section's own bytes
    // change. The comparison reads back those bytes and no more.
    if (pageBytes <= 1) {
        return board_.mtdWrite(fd, data, length);
    }
    const std::uint32_t whole = length - length % pageBytes;
    if (whole > 0 && !board_.mtdWrite(fd, data, whole)) {
        return false;
    }
    if (whole == length) {
        return true;
    }
    std::vector<std::uint8_t> last(pageBytes, 0xFF);
    std::memcpy(last.data(), data + whole, length - whole);
    return board_.mtdWrite(fd, last.data(), pageBytes);
}

std::string MtdFlash::writeHead(std::uint32_t device, std::uint32_t length) {
    return formatText("Should write section with size %u to dev %u\nWrite to %s\n",
                      static_cast<unsigned>(length), static_cast<unsigned>(device),
                      deviceName(device).c_str());
}

bool MtdFlash::partitionTakes(std::uint32_t device, std::uint32_t length) const {
    // Quiet while the partition is fine: the write that follows prints the
    // same lines. A refused partition shows them as its write would have.
    MtdGeometry geometry;
    std::string lines = writeHead(device, length);
    const UniqueFd fd = openPartition(board_, deviceName(device), length, geometry, lines);
    if (!fd.isValid()) {
        logText(lines);
        return false;
    }
    return true;
}

bool MtdFlash::writeSection(std::uint32_t device, const std::uint8_t* data,
                            std::uint32_t length) const {
    const std::string name = deviceName(device);
    logText(writeHead(device, length));
    MtdGeometry geometry;
    std::string lines;
    UniqueFd fd = openPartition(board_, name, length, geometry, lines);
    logText(lines);
    if (!fd.isValid()) {
        return false;
    }

    // A zero erase size would come from a broken driver; the data are then
    // written over an unerased region and the comparison will tell.
    std::uint64_t eraseBytes = length;
    if (geometry.eraseSizeBytes != 0) {
        const std::uint64_t block = geometry.eraseSizeBytes;
        eraseBytes = (eraseBytes + block - 1) / block * block;
    }
    logPrintf("Erasing MTD from %x to %" PRIx64 "\n", 0u, eraseBytes);
    const auto eraseLength =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(eraseBytes, UINT32_MAX));
    // Neither result is looked at: a partition that refuses the unlock may not
    // need it, and a failed erase shows in the comparison that follows.
    board_.mtdUnlock(fd.get(), 0, eraseLength);
    board_.mtdErase(fd.get(), 0, eraseLength);

    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        logSystemError("Seek " + name);
        return false;
    }
    if (!writePages(fd.get(), data, length, geometry.writeSizeBytes)) {
        logSystemError("Write " + name);
        return false;
    }
    return true;
}

bool MtdFlash::compareSection(std::uint32_t device, const std::uint8_t* data,
                              std::uint32_t length) const {
    const std::string name = deviceName(device);
    logText(formatText("Should verify section with size %u to dev %u\nVerify with %s\n",
                       static_cast<unsigned>(length), static_cast<unsigned>(device), name.c_str()));
    MtdGeometry geometry;
    std::string lines;
    UniqueFd fd = openPartition(board_, name, length, geometry, lines);
    logText(lines);
    if (!fd.isValid()) {
        return false;
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        logSystemError("Seek " + name);
        return false;
    }
    std::uint8_t chunk[kCompareChunkBytes];
    std::uint32_t compared = 0;
    while (compared < length) {
        const std::size_t want = std::min<std::uint32_t>(kCompareChunkBytes, length - compared);
        const ssize_t got = ::read(fd.get(), chunk, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                logSystemError("Read " + name);
            }
            return false;
        }
        if (std::memcmp(chunk, data + compared, static_cast<std::size_t>(got)) != 0) {
            return false;
        }
        compared += static_cast<std::uint32_t>(got);
    }
    return true;
}

}  // namespace updater
