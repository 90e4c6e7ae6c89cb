#pragma once

#include "codec/bytes.h"
#include "codec/statuscode.h"

#include <functional>

class PrinterPort;

// Prints the blocks of one report in their order until the first that
// fails: every step after a failure is left out, and the report's status is
// that failure's, or 0 when every step went through. A step that prints
// nothing (reading the archive for the next block) stops the report alike.
class BlockPrinter {
  public:
    explicit BlockPrinter(PrinterPort& printer) : printer_(printer) {}

    // Sends the block; the printer's answer after it becomes the status.
    BlockPrinter& print(const Bytes& block);
    // Sends a piece between blocks without looking at the printer's answer
    // after it: the next block asks the printer again, and a printer without
    // paper or without an answer still says so then.
    BlockPrinter& printUnchecked(const Bytes& piece);
    // Runs a step that prints nothing; what it returns becomes the status.
    BlockPrinter& then(const std::function<Status()>& step);

    bool ok() const { return status_ == StatusCode::kOk; }
    Status status() const { return status_; }

  private:
    PrinterPort& printer_;
    Status status_ = StatusCode::kOk;
};
