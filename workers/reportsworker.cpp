#include "workers/reportsworker.h"

#include "bookkeeping/printtext.h"
#include "codec/statuscode.h"
#include "devices/printerport.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "records/cashier.h"
#include "records/section.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "state/printdocument.h"
#include "state/printersettings.h"
#include "state/printstyle.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "stores/sectiontable.h"
#include "workers/blockprinter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// "X-Отчет"
constexpr const char* kXReportTitle = "X-\x8E\xE2\xE7\xA5\xE2";
// "СМЕНА\t"
constexpr const char* kShiftLabel = "\x91\x8C\x85\x8D\x80\t";
// "ОТКРЫТА\t"
constexpr const char* kOpenedLabel = "\x8E\x92\x8A\x90\x9B\x92\x80\t";
// "ЗАКРЫТА\t"
constexpr const char* kClosedLabel = "\x87\x80\x8A\x90\x9B\x92\x80\t";
// "ОТЧЕТ ПО ДИАПАЗОНУ СМЕН"
constexpr const char* kShiftRangeTitle =
    "\x8E\x92\x97\x85\x92 \x8F\x8E \x84\x88\x80\x8F\x80\x87\x8E\x8D\x93 \x91\x8C\x85\x8D";
// "СМЕНЫ С  "
constexpr const char* kShiftsFromLabel = "\x91\x8C\x85\x8D\x9B \x91  ";
// "ОТЧЕТ ЗА ПЕРИОД"
constexpr const char* kPeriodTitle = "\x8E\x92\x97\x85\x92 \x87\x80 \x8F\x85\x90\x88\x8E\x84";
// "С  "
constexpr const char* kFromLabel = "\x91  ";
// "\tПО "
constexpr const char* kToLabel = "\t\x8F\x8E ";
// "КОНТРОЛЬНАЯ ЛЕНТА"
constexpr const char* kTapeTitle =
    "\x8A\x8E\x8D\x92\x90\x8E\x8B\x9C\x8D\x80\x9F \x8B\x85\x8D\x92\x80";
// "(ПРОДОЛЖЕНИЕ)"
constexpr const char* kContinuedLine = "(\x8F\x90\x8E\x84\x8E\x8B\x86\x85\x8D\x88\x85)";

// Reports and copies are for whoever works the shift; the control tape, the
// whole text of the shift's receipts, only for a cashier who may do all of
// sales, returns and the shift's cash.
constexpr std::uint16_t kReportRights = Rights::kShiftAndCash;
constexpr std::uint16_t kTapeRights = Rights::kSales | Rights::kShiftAndCash | Rights::kReturns;

constexpr int kSectionKinds = 4;

Bytes rendered(const std::optional<PrintDocument>& block) {
    return block ? block->render(false) : Bytes();
}

Bytes lineBytes(const std::string& text, std::uint8_t flags) {
    return printtext::line(text, flags).render(false);
}

std::string sectionName(int number) {
    Section section;
    return getSection(number, section) ? section.name() : std::string();
}

// A stored registration report carries no check value for its registration
// data, and neither do the documents loaded with it; without one the heading
// and the requisites are left out. It is made again from the data's own
// numbers, the factory serial and the device key, as at the registration.
void sealRegistrationData(BaseWorkDocument& document) {
    RegData reg = document.regData();
    reg.computeCheck(document.modelData().serialNumber(), EepromDataHolder::instance().deviceKey());
    document.setRegData(reg);
}

Bytes answerNumber(std::uint32_t number) {
    Bytes out(ReportsWorker::kNumberBytes);
    le::put32(out.data(), number);
    return out;
}

Status readOrFault(bool read) {
    return read ? StatusCode::kOk : StatusCode::kArchiveFault;
}

// The section totals of the shift, one record for each kind of operation.
Status readSectionTotals(SdArchive& archive, std::vector<SectionTotals>& records) {
    Bytes image;
    if (!archive.readSectionTotals(kSectionKinds, image) ||
        image.size() != kSectionKinds * SectionTotals::kSize) {
        return StatusCode::kArchiveFault;
    }
    records.assign(kSectionKinds, SectionTotals());
    for (std::size_t kind = 0; kind < records.size(); ++kind) {
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(kind * SectionTotals::kSize),
                    SectionTotals::kSize, records[kind].mutableBytes().begin());
    }
    return StatusCode::kOk;
}

// The requisites and the model line with the cut that end each report.
void printReportEnd(BlockPrinter& report) {
    const EepromDataHolder& holder = EepromDataHolder::instance();
    report.printUnchecked(rendered(printtext::requisitesBlock(holder.regData())))
        .print(printtext::modelLine(holder.modelData()).render(true));
}

}  // namespace

bool ReportsWorker::itemLayout() const {
    return (loadPrinterSettings().printerFlags & PrinterSettings::kItemLayoutFlag) != 0;
}

// ---------------------------------------------------------------- 177

CoreApiResult ReportsWorker::printReport(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, kReportRights)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    const Bytes& request = login.rest;
    if (request.empty()) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    if (const Status printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
        return CoreApiResult(printer);
    }
    const std::uint8_t kind = request[0];
    if (kind < kXReport || kind > kShiftRange) {
        return CoreApiResult(StatusCode::kWrongDocumentType);
    }
    const Bytes parameters(request.begin() + 1, request.end());
    if ((kind == kPeriod && parameters.size() != kPeriodBytes) ||
        (kind == kShiftRange && parameters.size() != kShiftRangeBytes)) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    const Status state = kind == kXReport ? FrStatus::checkShiftClose() : FrStatus::generalCheck();
    if (state != StatusCode::kOk) {
        return CoreApiResult(state);
    }
    if (FrStatus::getShiftNumber() == 0) {
        return CoreApiResult(StatusCode::kNotFound);
    }
    switch (kind) {
        case kXReport:
            return CoreApiResult(printXReport(false));
        case kXReportWithSections:
            return CoreApiResult(printXReport(true));
        case kSinceRegistration:
            return CoreApiResult(printSinceRegistration());
        case kArchiveTotals:
            return CoreApiResult(printArchiveTotals());
        default:
            return CoreApiResult(printRange(static_cast<Kind>(kind), parameters));
    }
}

Status ReportsWorker::printXReport(bool withSections) {
    const RegData reg = EepromDataHolder::instance().regData();
    BlockPrinter report(printer_);
    report.print(rendered(printtext::headingBlock(reg)))
        .printUnchecked(lineBytes(kXReportTitle, printtext::kCentredBold))
        .printUnchecked(lineBytes(kShiftLabel + std::to_string(int{FrStatus::getShiftNumber()}),
                                  printtext::kNormal))
        .printUnchecked(
            lineBytes(kOpenedLabel + printtext::dateTimeText(FrStatus::getShiftOpenTime()),
                      printtext::kNormal));
    if (!FrStatus::testFlags(FrStatus::kShiftOpen)) {
        report.printUnchecked(
            lineBytes(kClosedLabel + printtext::dateTimeText(FrStatus::getShiftCloseTime()),
                      printtext::kNormal));
    }
    CounterBlock shift;
    report.then(
        [&] { return readOrFault(archive_ != nullptr && archive_->readShiftBlock(shift)); });
    report.print(
        printtext::render(printtext::blockTotals(&shift, printtext::BlockHeading::Shift, reg)));
    if (withSections) {
        std::vector<SectionTotals> records(kSectionKinds);
        report.then([&] { return readSectionTotals(*archive_, records); });
        report.print(printtext::render(printtext::sectionTotals(records, &sectionName)));
    }
    printReportEnd(report);
    return report.status();
}

Status ReportsWorker::printSinceRegistration() {
    const RegData reg = EepromDataHolder::instance().regData();
    CounterBlock block;
    BlockPrinter report(printer_);
    report.print(rendered(printtext::headingBlock(reg))).then([&] {
        return readOrFault(archive_ != nullptr && archive_->readRegistrationBlock(block));
    });
    report.print(printtext::render(
        printtext::blockTotals(&block, printtext::BlockHeading::SinceRegistration, reg)));
    printReportEnd(report);
    return report.status();
}

Status ReportsWorker::printArchiveTotals() {
    const RegData reg = EepromDataHolder::instance().regData();
    CounterSummary summary;
    BlockPrinter report(printer_);
    report.print(rendered(printtext::headingBlock(reg))).then([&] {
        return readOrFault(archive_ != nullptr && archive_->readArchiveBlock(summary));
    });
    report.print(printtext::render(printtext::summaryTotals(&summary)));
    printReportEnd(report);
    return report.status();
}

Status ReportsWorker::printRange(Kind kind, const Bytes& bounds) {
    DocDescriptor firstRecord;
    DocDescriptor lastRecord;
    CounterSummary sum;
    std::string rangeLine;
    const char* title = nullptr;
    if (kind == kShiftRange) {
        const std::uint16_t a = le::get16(bounds.data());
        const std::uint16_t b = le::get16(bounds.data() + 2);
        const std::uint16_t first = std::min(a, b);
        const std::uint16_t last = std::max(a, b);
        if (!InternalStorage::sumShiftRange(first, last, firstRecord, lastRecord, sum)) {
            return StatusCode::kNotFound;
        }
        title = kShiftRangeTitle;
        rangeLine =
            kShiftsFromLabel + std::to_string(int{first}) + kToLabel + std::to_string(int{last});
    } else {
        const std::uint32_t a = le::get32(bounds.data());
        const std::uint32_t b = le::get32(bounds.data() + 4);
        const std::uint32_t first = std::min(a, b);
        const std::uint32_t last = std::max(a, b);
        if (!InternalStorage::sumPeriod(first, last, firstRecord, lastRecord, sum)) {
            return StatusCode::kNotFound;
        }
        title = kPeriodTitle;
        rangeLine =
            kFromLabel + printtext::dateTimeText(first) + kToLabel + printtext::dateTimeText(last);
    }
    const RegData reg = EepromDataHolder::instance().regData();
    BlockPrinter report(printer_);
    report.print(rendered(printtext::headingBlock(reg)))
        .printUnchecked(lineBytes(title, printtext::kCentredBold))
        .print(lineBytes(rangeLine, printtext::kNormal))
        .print(printtext::render(printtext::summaryTotals(&sum)));
    printReportEnd(report);
    return report.status();
}

// ---------------------------------------------------------------- 178

CoreApiResult ReportsWorker::printDocumentCopy(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, kReportRights)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    if (login.rest.size() != kNumberBytes) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    if (const Status printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
        return CoreApiResult(printer);
    }
    // Without a card there is nothing to copy from; a closed archive still
    // holds every document.
    if (const Status state = FrStatus::generalCheckOfClosedArchive(); state != StatusCode::kOk) {
        return CoreApiResult(state);
    }
    if (archive_ == nullptr) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    std::shared_ptr<BaseWorkDocument> document;
    if (const Status loaded = archive_->loadDocument(le::get32(login.rest.data()), document);
        loaded != StatusCode::kOk) {
        return CoreApiResult(loaded);
    }
    if (document == nullptr) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    return CoreApiResult(printCopy(*document));
}

Status ReportsWorker::printCopy(BaseWorkDocument& document) {
    const Bytes copyLine = printtext::copyLine().render(false);
    BlockPrinter copy(printer_);
    switch (document.type()) {
        case DocumentType::Registration: {
            auto* report = dynamic_cast<FiscalizationDocument*>(&document);
            if (report == nullptr) {
                break;
            }
            sealRegistrationData(*report);
            // The report's own header is empty (nothing is printed when it
            // is begun); its copy starts with the common one.
            copy.printUnchecked(report->BaseDocument::printHeader())
                .printUnchecked(copyLine)
                .printUnchecked(printtext::render(printtext::blockTotals(
                    report->previousTotals(), printtext::BlockHeading::SinceRegistration,
                    report->regData())))
                .print(report->printFooter(true));
            return copy.status();
        }
        case DocumentType::ShiftClose: {
            auto* report = dynamic_cast<CloseCycleDoc*>(&document);
            if (report == nullptr) {
                break;
            }
            if (!report->regData().isValid()) {
                sealRegistrationData(*report);
            }
            copy.printUnchecked(report->printHeader())
                .printUnchecked(copyLine)
                .printUnchecked(report->totalsText())
                .print(report->printFooter(true));
            return copy.status();
        }
        case DocumentType::Receipt: {
            auto* receipt = dynamic_cast<ReceiptDoc*>(&document);
            if (receipt == nullptr) {
                break;
            }
            if (!receipt->regData().isValid()) {
                sealRegistrationData(*receipt);
            }
            const bool layout = itemLayout();
            copy.printUnchecked(receipt->printHeader()).printUnchecked(copyLine);
            for (const ReceiptOperation& item : receipt->items()) {
                copy.printUnchecked(item.printText(layout));
            }
            return copy.print(receipt->printFooter(true)).status();
        }
        case DocumentType::ArchiveClose: {
            auto* report = dynamic_cast<ArchiveCloseDoc*>(&document);
            if (report == nullptr) {
                break;
            }
            if (!report->regData().isValid()) {
                sealRegistrationData(*report);
            }
            copy.printUnchecked(report->printHeader())
                .printUnchecked(copyLine)
                .printUnchecked(report->countersText())
                .print(report->printFooter(true));
            return copy.status();
        }
        case DocumentType::CashIn:
        case DocumentType::CashOut:
        case DocumentType::ShiftOpen: {
            const bool fits = document.type() == DocumentType::ShiftOpen
                                  ? dynamic_cast<CycleOpenDocument*>(&document) != nullptr
                                  : dynamic_cast<CashCtrlDocument*>(&document) != nullptr;
            if (!fits) {
                break;
            }
            if (!document.regData().isValid()) {
                sealRegistrationData(document);
            }
            copy.printUnchecked(document.printHeader())
                .printUnchecked(copyLine)
                .print(document.printFooter(true));
            return copy.status();
        }
        default:
            break;
    }
    return StatusCode::kWrongDocumentClass;
}

// ---------------------------------------------------------------- 58

CoreApiResult ReportsWorker::printControlTape(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    if (!hasRights(login.cashier, kTapeRights)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    const std::uint32_t start =
        login.rest.size() == kNumberBytes ? le::get32(login.rest.data()) : 0;
    if (const Status printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
        return CoreApiResult(printer);
    }
    if (const Status state = FrStatus::checkShiftClose(); state != StatusCode::kOk) {
        return CoreApiResult(state);
    }
    if (archive_ == nullptr) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    const std::uint32_t openNumber = FrStatus::getShiftOpenNumber();
    const bool fresh = openNumber >= start;
    const std::uint32_t first = fresh ? openNumber + 1 : start;
    const std::uint32_t last = FrStatus::getLastDocumentNumber();
    if (last < first) {
        return CoreApiResult(StatusCode::kNotFound);
    }

    const RegData reg = EepromDataHolder::instance().regData();
    BlockPrinter tape(printer_);
    tape.print(rendered(printtext::headingBlock(reg)))
        .printUnchecked(lineBytes(kTapeTitle, printtext::kCentredBold));
    if (fresh) {
        PrintDocument shiftLines = PrintDocument::make(printtext::style(printtext::kCentredBold));
        shiftLines.addLine(kShiftLabel + std::to_string(int{FrStatus::getShiftNumber()}));
        shiftLines.addLine(kOpenedLabel + printtext::dateTimeText(FrStatus::getShiftOpenTime()));
        tape.printUnchecked(shiftLines.render(false));
        CounterBlock shift;
        tape.then([&] { return readOrFault(archive_->readShiftBlock(shift)); });
        tape.print(
            printtext::render(printtext::blockTotals(&shift, printtext::BlockHeading::Shift, reg)));
    } else {
        tape.printUnchecked(lineBytes(kContinuedLine, printtext::kCentredBold));
    }
    const PrintStyle separatorStyle = printtext::style(printtext::kNormal);
    const Bytes separator =
        PrintDocument::make(
            std::string(static_cast<std::size_t>(charsPerLine(separatorStyle)), '-'),
            separatorStyle)
            .render(false);
    tape.printUnchecked(separator);
    if (!tape.ok()) {
        return CoreApiResult(tape.status());
    }

    const bool layout = itemLayout();
    std::uint32_t printedThrough = 0;
    for (std::uint32_t n = first; n <= last && n != 0; ++n) {
        DocDescriptor descriptor;
        if (!archive_->readDescriptor(n, descriptor)) {
            return CoreApiResult(StatusCode::kArchiveFault);
        }
        if (descriptor.type() != DocDescriptor::kReceipt) {
            continue;
        }
        std::shared_ptr<BaseWorkDocument> document;
        const Status loaded = archive_->loadDocument(n, document);
        auto* receipt = dynamic_cast<ReceiptDoc*>(document.get());
        if (loaded != StatusCode::kOk || receipt == nullptr) {
            return CoreApiResult(
                loaded != StatusCode::kOk ? loaded : StatusCode::kWrongDocumentClass,
                answerNumber(printedThrough));
        }
        tape.print(receipt->tapeHeader());
        for (const ReceiptOperation& item : receipt->items()) {
            tape.print(item.printText(layout));
        }
        tape.print(receipt->tapeTotals());
        if (!tape.ok()) {
            return CoreApiResult(tape.status(), answerNumber(printedThrough));
        }
        printedThrough = n;
        tape.printUnchecked(separator);
    }
    printReportEnd(tape);
    if (!tape.ok()) {
        return CoreApiResult(tape.status(), answerNumber(printedThrough));
    }
    return CoreApiResult(StatusCode::kOk);
}
