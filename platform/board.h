#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Everything fiscal_core needs of the board it runs on. The rest of the code
// reaches devices, the clock and the random sources only through this seam,
// so the same sources run on the register and, against a board emulated in a
// directory, on a PC.
class Board {
  public:
    virtual ~Board() = default;

    // Where to open a board path such as "/nv/FR_SETTINGS" or "/dev/ttyGS0".
    virtual std::string path(std::string_view boardPath) const = 0;

    // The real-time clock, seconds since the epoch.
    virtual std::int64_t nowSeconds() const = 0;

    // Sleeps; a sleep of 0 or less returns at once, and a signal does not cut
    // it short.
    virtual void sleepMs(std::int64_t ms) const = 0;

    // Fills out from the system's non-deterministic source; false when it
    // cannot be read.
    virtual bool randomBytes(std::uint8_t* out, std::size_t count) const = 0;

    // Runs one of the firmware's own fixed shell commands (never text from
    // outside) and gives the shell's exit status; board paths in it name the
    // board's files.
    virtual int runShell(const std::string& command) = 0;

    // The C library's seeded pseudo-random generator.
    virtual void seedPseudoRandom(unsigned seed) = 0;
    virtual int pseudoRandom() = 0;
};

// The board of this build: the device's, or the simulated one.
Board& board();

// Puts another board in place for as long as it lives (tests inject clocks
// and random sources this way). Not thread-safe: install before threads start.
class ScopedBoard {
  public:
    explicit ScopedBoard(Board& replacement);
    ScopedBoard(const ScopedBoard&) = delete;
    ScopedBoard& operator=(const ScopedBoard&) = delete;
    ~ScopedBoard();

  private:
    Board* previous_;
};

}  // namespace platform
