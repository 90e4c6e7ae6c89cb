#pragma once

#include "platform/boardfile.h"
#include "platform/linuxboard.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The failure switches of a simulated board: files under sim/ that a test
// or sim_board lays down while the register runs, read at every write.
//
//   sim/eeprom_write_fault  while it exists, every write to the EEPROM fails
//                           with EIO, as an EEPROM that wore out;
//   sim/power_cut           "K torn" or "K whole": the power fails at the
//                           K-th write to a board file from when the switch
//                           is first seen (it is removed then): half of that
//                           write's bytes reach the file, or all of them.
//                           The process dies right after those bytes, so
//                           nothing is written or answered after the cut;
//                           sim/power_cut.fired tells that the cut came.
class SimulatedWriteFaults final : public WriteFaults {
  public:
    explicit SimulatedWriteFaults(std::string root) : root_(std::move(root)) {}
    Verdict beforeWrite(std::string_view boardPath, std::int64_t offset,
                        std::size_t count) override;
    void afterWrite(std::string_view boardPath) override;

    static constexpr std::string_view kEepromFaultPath = "/sim/eeprom_write_fault";
    static constexpr std::string_view kPowerCutPath = "/sim/power_cut";
    static constexpr std::string_view kPowerCutFiredPath = "/sim/power_cut.fired";

  private:
    void armFromSwitch();

    std::string root_;
    std::mutex mutex_;
    std::optional<long> writesUntilCut_;
    bool torn_ = false;
    bool powerGone_ = false;
};

// A board emulated inside a directory, the board root (the process's
// working directory unless given). Board paths resolve under it; the
// real-time clock runs at an offset from the PC's, kept in the root so that
// it survives restarts; mounting the card and the commands on /nv/ act on
// the root, so a simulated run never sets the PC's clock nor mounts
// anything on it.
class SimulatedBoard : public LinuxBoard {
  public:
    explicit SimulatedBoard(std::string root = ".");
    std::string path(std::string_view boardPath) const override;
    std::int64_t nowSeconds() const override;
    bool setClock(std::int64_t seconds) override;
    bool mountCard() override;
    bool cardMounted() const override;
    std::optional<std::uint64_t> cardAvailableBytes() const override;
    std::optional<std::string> cardMountOptions() const override;
    bool removeNvFile(std::string_view name) override;
    bool touchNvFile(std::string_view name) override;
    int fileAccessError(std::string_view boardPath) const override;
    int fileGrowthError(std::string_view boardPath, std::uint64_t growthBytes) const override;
    WriteFaults* writeFaults() override { return &faults_; }

    const std::string& root() const { return root_; }

    // The simulated board's own state, under the root.
    static constexpr std::string_view kClockOffsetPath = "/sim/clock_offset";
    static constexpr std::string_view kCardMountRecordPath = "/sim/sd_mounted";
    static constexpr std::string_view kCardCapacityPath = "/sim/card_capacity";
    // The mount options of the simulated card, "rw,sync" unless this file
    // gives others (a card mounted by hand without sync).
    static constexpr std::string_view kCardMountOptionsPath = "/sim/sd_mount_options";

  private:
    std::optional<std::uint64_t> cardCapacityBytes() const;
    std::uint64_t cardUsedBytes() const;

    std::string root_;
    std::atomic<std::int64_t> clockOffsetSeconds_{0};
    SimulatedWriteFaults faults_;
};

}  // namespace platform
