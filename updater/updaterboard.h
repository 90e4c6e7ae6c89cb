#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

// What MEMGETINFO tells of a flash partition.
struct MtdGeometry {
    std::uint8_t type = 0;
    std::uint32_t totalSizeBytes = 0;
    std::uint32_t eraseSizeBytes = 0;
    // The smallest unit a write may cover: 1 on NOR, a page on NAND, whose
    // driver refuses a write that does not start and end on a page.
    std::uint32_t writeSizeBytes = 1;
};

// Everything the updater needs of the board: where a board path is opened,
// the restart, and the MTD ioctls. The updater's own copy of the board seam:
// it shares no code with the register's firmware.
class Board {
  public:
    virtual ~Board() = default;

    // Where to open a board path such as "/dev/ttyGS1" or "/dev/mtd0".
    virtual std::string path(std::string_view boardPath) const = 0;

    // Restarts the board; the simulated board only records it and returns.
    virtual void reboot() = 0;

    // The MTD ioctls on an open partition; false, with errno set, when the
    // device refuses.
    virtual bool mtdGetInfo(int fd, MtdGeometry& geometry) const = 0;
    virtual bool mtdUnlock(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const = 0;
    virtual bool mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const = 0;
    // Writes length bytes at the descriptor's offset, as the MTD character
    // device takes them; false, with errno set, when it refuses.
    virtual bool mtdWrite(int fd, const std::uint8_t* data, std::uint32_t length) const = 0;
};

// The register: real paths, the system's reboot, the kernel's MTD ioctls.
class DeviceBoard final : public Board {
  public:
    std::string path(std::string_view boardPath) const override;
    void reboot() override;
    bool mtdGetInfo(int fd, MtdGeometry& geometry) const override;
    bool mtdUnlock(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;
    bool mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;
    bool mtdWrite(int fd, const std::uint8_t* data, std::uint32_t length) const override;
};

// Milliseconds since some fixed moment, on a clock that setting the time
// does not move.
std::uint64_t monotonicMs();

}  // namespace updater
