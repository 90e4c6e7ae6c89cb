#pragma once

#include "platform/board.h"

namespace platform {

// What the device and the simulated board do alike: sleeping and the random
// sources are the Linux system's own on both.
class LinuxBoard : public Board {
  public:
    std::int64_t nowSeconds() const override;
    void sleepMs(std::int64_t ms) const override;
    bool randomBytes(std::uint8_t* out, std::size_t count) const override;
    void seedPseudoRandom(unsigned seed) override;
    int pseudoRandom() override;
    // Rewrites the board paths under /nv/, /mnt/ and /sim/ in the command
    // through path(), so that a board kept in a directory has its own files
    // changed, then runs it with the system shell.
    int runShell(const std::string& command) override;

  protected:
    std::string boardCommand(const std::string& command) const;
};

// The register itself: board paths are the real ones.
class DeviceBoard : public LinuxBoard {
  public:
    std::string path(std::string_view boardPath) const override;
    int runShell(const std::string& command) override;
};

// A board emulated inside a directory, the board root: the process's working
// directory. Board paths resolve under it, and the real-time clock runs at an
// offset from the PC's, kept in the root so that it survives restarts.
class SimulatedBoard : public LinuxBoard {
  public:
    SimulatedBoard();
    std::string path(std::string_view boardPath) const override;
    std::int64_t nowSeconds() const override;

    static constexpr std::string_view kClockOffsetPath = "/sim/clock_offset";

  private:
    std::int64_t clockOffsetSeconds_ = 0;
};

}  // namespace platform
