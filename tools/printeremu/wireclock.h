#pragma once

#include <chrono>
#include <cstddef>

namespace printeremu {

// The printer line's speed as the register sets it.
constexpr int kDefaultBaud = 57600;
// Above any speed a serial line of the board's kind runs at.
constexpr int kMaxBaud = 4'000'000;
// Start bit, eight data bits and one stop bit: 8N1.
constexpr int kBitsPerByte = 10;

// One direction of a serial line at its baud rate: bytes follow one another
// on the wire, each taking ten bit times, so a byte sent while the wire still
// carries earlier ones waits for them.
class WireClock {
  public:
    using Clock = std::chrono::steady_clock;

    // A baud rate of 0 or less is a wire without delay.
    explicit WireClock(int baud);

    bool paced() const { return byteTime_.count() > 0; }
    Clock::duration byteTime() const { return byteTime_; }

    // When one byte that the sender gave the wire at sent reaches the far
    // end; the wire is taken until then.
    Clock::time_point carry(Clock::time_point sent);

  private:
    Clock::duration byteTime_;
    Clock::time_point freeAt_;
};

}  // namespace printeremu
