#pragma once

#include "platform/board.h"

#include <cstdint>
#include <optional>
#include <string>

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
    bool cardInserted() const override;

  protected:
    // The system's clock, whatever a board adds to it.
    static std::int64_t systemSeconds();
    // Available bytes of the file system that holds path, as statvfs gives
    // them.
    static std::optional<std::uint64_t> availableBytesAt(const std::string& path);
    // Whether name can stand for one file in /nv/ without the shell reading
    // anything else into it.
    static bool isPlainFileName(std::string_view name);
};

// The register itself: board paths are the real ones, and the clock, the
// card and /nv/ are changed by the board's own shell commands.
class DeviceBoard final : public LinuxBoard {
  public:
    std::string path(std::string_view boardPath) const override;
    bool setClock(std::int64_t seconds) override;
    bool mountCard() override;
    bool cardMounted() const override;
    std::optional<std::uint64_t> cardAvailableBytes() const override;
    std::optional<std::string> cardMountOptions() const override;
    bool removeNvFile(std::string_view name) override;
    bool touchNvFile(std::string_view name) override;

  private:
    // Runs one of the firmware's own fixed commands; whether it exited 0.
    static bool runShell(const std::string& command);
};

}  // namespace platform
