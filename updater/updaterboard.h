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
};

// The register: real paths, the system's reboot, the kernel's MTD ioctls.
class DeviceBoard final : public Board {
  public:
    std::string path(std::string_view boardPath) const override;
    void reboot() override;
    bool mtdGetInfo(int fd, MtdGeometry& geometry) const override;
    bool mtdUnlock(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;
    bool mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;
};

// A board emulated in a directory, the board root (by default the working
// directory). Board paths resolve under it; the flash partitions are the
// regular files dev/mtdN, whose size is the partition size; a reboot is a
// line in sim/reboots.
class SimulatedBoard final : public Board {
  public:
    explicit SimulatedBoard(std::string root = ".");

    std::string path(std::string_view boardPath) const override;
    void reboot() override;
    bool mtdGetInfo(int fd, MtdGeometry& geometry) const override;
    bool mtdUnlock(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;
    bool mtdErase(int fd, std::uint32_t startBytes, std::uint32_t lengthBytes) const override;

    static constexpr std::uint32_t kEraseSizeBytes = 0x20000;
    static constexpr std::string_view kRebootsPath = "/sim/reboots";
    static constexpr std::string_view kClockOffsetPath = "/sim/clock_offset";

  private:
    std::string root_;
};

// Milliseconds since some fixed moment, on a clock that setting the time
// does not move.
std::uint64_t monotonicMs();

// The board of this build: the device's, or the simulated one in the
// working directory.
Board& buildBoard();

}  // namespace updater
