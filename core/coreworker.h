#pragma once

#include "core/baseworker.h"
#include "core/coretransaction.h"
#include "core/processingqueue.h"
#include "print/printerport.h"

// What the core thread runs: owns the core's queue and the printer port, and
// turns each transaction taken from it into a result by the command code's
// row of the dispatch table.
class CoreWorker : public BaseWorker {
  public:
    CoreWorker() = default;
    ~CoreWorker() override = default;

    void startUp();
    CoreApiResult dispatchCommand(const CoreTransaction& transaction);

    // One round of the core loop: serve the oldest waiting transaction, if
    // any. Whether one was served.
    bool serveOne();

    CoreQueue& queue() { return queue_; }
    PrinterPort& printer() { return printer_; }

    CoreApiResult printerStatus(const CoreTransaction& transaction);
    CoreApiResult printFormattedText(const CoreTransaction& transaction);
    CoreApiResult printRaw(const CoreTransaction& transaction);
    CoreApiResult cutPaper(const CoreTransaction& transaction);
    CoreApiResult setSerialNumber(const CoreTransaction& transaction);

  private:
    CoreQueue queue_;
    PrinterPort printer_;
};
