#pragma once

#include "codec/bytes.h"
#include "codec/statuscode.h"
#include "state/coretransaction.h"
#include "workers/baseworker.h"

#include <cstdint>
#include <memory>

class BaseWorkDocument;
class PrinterPort;
class SdArchive;

// The reports that are no fiscal documents: totals of the shift, of the
// registration period, of the archive and over a range of shifts or a
// period (177), copies of stored documents (178) and the control tape of the
// shift's receipts (58). A worker is made for one command; it prints and
// changes nothing else in the register.
class ReportsWorker : public BaseWorker {
  public:
    // Report kinds of command 177.
    enum Kind : std::uint8_t {
        kXReport = 1,
        kSinceRegistration = 2,
        kArchiveTotals = 3,
        kXReportWithSections = 4,
        kPeriod = 5,
        kShiftRange = 6,
    };
    static constexpr std::size_t kPeriodBytes = 8;
    static constexpr std::size_t kShiftRangeBytes = 4;
    static constexpr std::size_t kNumberBytes = 4;

    // archive is absent when the start-up found no card.
    ReportsWorker(SdArchive* archive, PrinterPort& printer)
        : archive_(archive), printer_(printer) {}

    [[nodiscard]] CoreApiResult printReport(const CoreTransaction& transaction);
    [[nodiscard]] CoreApiResult printDocumentCopy(const CoreTransaction& transaction);
    // On a failure after the first receipt was reached, the answer carries
    // the number of the last receipt printed completely (0 when none), so
    // that the host can go on from the next one after a paper change.
    [[nodiscard]] CoreApiResult printControlTape(const CoreTransaction& transaction);

  private:
    // The blocks of the reports of 177, after all their checks.
    [[nodiscard]] Status printXReport(bool withSections);
    [[nodiscard]] Status printSinceRegistration();
    [[nodiscard]] Status printArchiveTotals();
    [[nodiscard]] Status printRange(Kind kind, const Bytes& bounds);

    [[nodiscard]] Status printCopy(BaseWorkDocument& document);
    bool itemLayout() const;

    SdArchive* archive_;
    PrinterPort& printer_;
};
