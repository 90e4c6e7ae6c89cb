#pragma once

#include "platform/uniquefd.h"

#include <optional>
#include <string>

namespace printeremu {

// Whoever serves the printer line of a board root holds this lock, so a
// second emulator (printer_emu run, or sim_board's own) refuses to take the
// line over from a board that is running: the register would go on talking
// to the first one. An advisory lock on ROOT/sim/printer.lock, which holds
// the owner's process id; it goes with the process, however that ends.
class PrinterLineLock {
  public:
    // The lock, or nothing with error saying who holds it or what failed.
    static std::optional<PrinterLineLock> take(const std::string& root, std::string& error);

  private:
    explicit PrinterLineLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    platform::UniqueFd fd_;
};

std::string boardPrinterLockPath(const std::string& root);

}  // namespace printeremu
