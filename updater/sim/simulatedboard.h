#pragma once

#include "updater/updaterboard.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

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
    // Refuses, as a NAND driver does, a write whose start or length is off
    // the page grid when the board is given a write size above 1.
    bool mtdWrite(int fd, const std::uint8_t* data, std::uint32_t length) const override;

    static constexpr std::uint32_t kEraseSizeBytes = 0x20000;
    static constexpr std::string_view kRebootsPath = "/sim/reboots";
    static constexpr std::string_view kClockOffsetPath = "/sim/clock_offset";
    // The flash's write size, a number in this file: absent, 1 (NOR); a
    // page size such as 512 makes every partition a NAND one.
    static constexpr std::string_view kWriteSizePath = "/sim/mtd_writesize";

  private:
    std::uint32_t writeSizeBytes() const;

    std::string root_;
};

}  // namespace updater
