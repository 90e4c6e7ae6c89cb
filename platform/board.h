#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WriteFaults;

// Everything fiscal_core needs of the board it runs on. The rest of the code
// reaches devices, the clock, the SD card, the shell commands on /nv/ and the
// random sources only through this seam, so the same sources run on the
// register and, against a board emulated in a directory, on a PC.
class Board {
  public:
    virtual ~Board() = default;

    // Where to open a board path such as "/nv/FR_SETTINGS" or "/dev/ttyGS0".
    virtual std::string path(std::string_view boardPath) const = 0;

    // The real-time clock, seconds since the epoch.
    virtual std::int64_t nowSeconds() const = 0;

    // Sets the system clock and the hardware clock to seconds (read as local
    // time where the board has to spell it out); false when either could not
    // be set.
    virtual bool setClock(std::int64_t seconds) = 0;

    // Sleeps; a sleep of 0 or less returns at once, and a signal does not cut
    // it short.
    virtual void sleepMs(std::int64_t ms) const = 0;

    // Fills out from the system's non-deterministic source; false when it
    // cannot be read.
    virtual bool randomBytes(std::uint8_t* out, std::size_t count) const = 0;

    // The C library's seeded pseudo-random generator.
    virtual void seedPseudoRandom(unsigned seed) = 0;
    virtual int pseudoRandom() = 0;

    // The SD card: whether its block device is there, the mount command (its
    // result is whether the command ran successfully; cardMounted() tells
    // whether the card is mounted afterwards), the mount check, and the
    // bytes that the card's file system has available (nothing when it
    // cannot be asked).
    virtual bool cardInserted() const = 0;
    virtual bool mountCard() = 0;
    virtual bool cardMounted() const = 0;
    virtual std::optional<std::uint64_t> cardAvailableBytes() const = 0;
    // The options that the card's file system is mounted with now, as
    // /proc/mounts spells them ("rw,sync,..."); nothing when it is not
    // mounted or they cannot be read.
    virtual std::optional<std::string> cardMountOptions() const = 0;

    // Removes (as rm -rf) or creates (as touch) the file of that name in /nv/
    // and syncs; false when the name is not a plain file name or the command
    // failed.
    virtual bool removeNvFile(std::string_view name) = 0;
    virtual bool touchNvFile(std::string_view name) = 0;

    // The errno that an access to the board file boardPath gets now, 0 when
    // it may go ahead: the real kernel answers for itself on the device, and
    // a simulated board fails the files of a card that was pulled.
    virtual int fileAccessError(std::string_view /*boardPath*/) const { return 0; }
    // The errno that a write growing the board file by growthBytes gets, 0
    // when there is room; a simulated card of a set capacity fills up.
    virtual int fileGrowthError(std::string_view /*boardPath*/,
                                std::uint64_t /*growthBytes*/) const {
        return 0;
    }
    // The fate of the writes to board files that no test has put a plan in
    // place for: none on the device; a simulated board's failure switches.
    virtual WriteFaults* writeFaults() { return nullptr; }
};

// The board installed last. A program's entry point installs the board it
// runs on (the device's, or a simulated one); using the board before that
// ends the process.
Board& board();

// Puts a board in place for as long as it lives: the entry point's own, or a
// test's with its clock and random sources. Not thread-safe: install before
// threads start.
class ScopedBoard {
  public:
    explicit ScopedBoard(Board& replacement);
    ScopedBoard(const ScopedBoard&) = delete;
    ScopedBoard& operator=(const ScopedBoard&) = delete;
    ~ScopedBoard();

  private:
    Board* previous_;
};

// The board path of the EEPROM.
inline constexpr std::string_view kEepromDevicePath = "/sys/bus/i2c/devices/0-0050/eeprom";

// The board paths of the SD card.
inline constexpr std::string_view kCardDevicePath = "/dev/mmcblk0p1";
inline constexpr std::string_view kCardMountPath = "/mnt/sd/";

}  // namespace platform
