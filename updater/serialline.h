#pragma once

#include "updater/byteline.h"
#include "updater/uniquefd.h"

#include <string>

namespace updater {

class Board;

// The updater's serial line: raw, 921600 baud, 8N1, no flow control. Opened
// by the first read or write that finds it closed, and closed after a failed
// read or write so that the next one reopens it (the USB gadget line comes
// and goes with the host).
class SerialLine final : public ByteLine {
  public:
    static constexpr const char* kDefaultDevice = "/dev/ttyGS1";
    static constexpr int kReadWaitMs = 10;
    // Between tries of a write that failed on a line that opened: such a line
    // (a gadget whose host end is gone) fails again at once, and the loop
    // would otherwise spin.
    static constexpr int kWriteRetryPauseMs = 100;

    explicit SerialLine(const Board& board, std::string device = kDefaultDevice);

    std::ptrdiff_t readSerial(std::uint8_t* buffer, std::size_t count) override;
    std::ptrdiff_t writeSerial(const std::uint8_t* bytes, std::size_t count) override;

    // Opens the line now unless it is open; false when it cannot be opened.
    bool ensureOpen();
    bool isOpen() const { return fd_.isValid(); }

  private:
    void configure();

    const Board& board_;
    std::string device_;
    UniqueFd fd_;
    int lastOpenError_ = 0;   // errno of the last failed open, 0 after a success
    int lastWriteError_ = 0;  // errno of the last failed write, 0 after a success
};

}  // namespace updater
