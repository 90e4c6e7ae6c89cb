#pragma once

#include "devices/printerport.h"
#include "state/coretransaction.h"
#include "state/processingqueue.h"
#include "stores/sdarchive.h"
#include "workers/baseworker.h"

#include <memory>

// What the core thread runs: owns the core's queue, the printer port and the
// SD archive, and turns each transaction taken from it into a result by the
// command code's row of the dispatch table.
class CoreWorker : public BaseWorker {
  public:
    CoreWorker() = default;
    ~CoreWorker() override = default;

    void startUp();
    [[nodiscard]] CoreApiResult dispatchCommand(const CoreTransaction& transaction);

    // One round of the core loop: serve the oldest waiting transaction, if
    // any. Whether one was served.
    bool serveOne();

    CoreQueue& queue() { return queue_; }
    PrinterPort& printer() { return printer_; }
    // Absent until the start-up finds a mounted card with an archive that
    // this register may use.
    SdArchive* archive() { return archive_.get(); }
    void setArchive(std::unique_ptr<SdArchive> archive) { archive_ = std::move(archive); }

    [[nodiscard]] CoreApiResult getShiftBlock(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult getRegistrationBlock(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult getArchiveBlock(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult getSectionTotals(const CoreTransaction& transaction);

    [[nodiscard]] CoreApiResult printerStatus(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult printFormattedText(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult printRaw(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult cutPaper(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult setSerialNumber(const CoreTransaction& transaction);

  private:
    CoreQueue queue_;
    PrinterPort printer_;
    std::unique_ptr<SdArchive> archive_;
};
