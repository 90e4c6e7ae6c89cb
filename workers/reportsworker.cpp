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

}  // namespace

int ReportsWorker::print(const Bytes& bytes) {
    return printer_.print(bytes);
}

int ReportsWorker::printReportEnd() {
    print(rendered(printtext::requisitesBlock(EepromDataHolder::instance().regData())));
    return print(printtext::modelLine(EepromDataHolder::instance().modelData()).render(true));
}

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
    if (const int printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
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
    const int state = kind == kXReport ? FrStatus::checkShiftClose() : FrStatus::generalCheck();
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

int ReportsWorker::printXReport(bool withSections) {
    const RegData reg = EepromDataHolder::instance().regData();
    if (const int status = print(rendered(printtext::headingBlock(reg)));
        status != StatusCode::kOk) {
        return status;
    }
    print(lineBytes(kXReportTitle, printtext::kCentredBold));
    print(lineBytes(kShiftLabel + std::to_string(int{FrStatus::getShiftNumber()}),
                    printtext::kNormal));
    print(lineBytes(kOpenedLabel + printtext::dateTimeText(FrStatus::getShiftOpenTime()),
                    printtext::kNormal));
    if (!FrStatus::testFlags(FrStatus::kShiftOpen)) {
        print(lineBytes(kClosedLabel + printtext::dateTimeText(FrStatus::getShiftCloseTime()),
                        printtext::kNormal));
    }
    CounterBlock shift;
    if (archive_ == nullptr || !archive_->readShiftBlock(shift)) {
        return StatusCode::kArchiveFault;
    }
    if (const int status = print(
            printtext::render(printtext::blockTotals(&shift, printtext::BlockHeading::Shift, reg)));
        status != StatusCode::kOk) {
        return status;
    }
    if (withSections) {
        Bytes image;
        if (!archive_->readSectionTotals(kSectionKinds, image) ||
            image.size() != kSectionKinds * SectionTotals::kSize) {
            return StatusCode::kArchiveFault;
        }
        std::vector<SectionTotals> records(kSectionKinds);
        for (std::size_t kind = 0; kind < records.size(); ++kind) {
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(kind * SectionTotals::kSize),
                        SectionTotals::kSize, records[kind].mutableBytes().begin());
        }
        if (const int status =
                print(printtext::render(printtext::sectionTotals(records, &sectionName)));
            status != StatusCode::kOk) {
            return status;
        }
    }
    return printReportEnd();
}

int ReportsWorker::printSinceRegistration() {
    const RegData reg = EepromDataHolder::instance().regData();
    if (const int status = print(rendered(printtext::headingBlock(reg)));
        status != StatusCode::kOk) {
        return status;
    }
    CounterBlock block;
    if (archive_ == nullptr || !archive_->readRegistrationBlock(block)) {
        return StatusCode::kArchiveFault;
    }
    if (const int status = print(printtext::render(
            printtext::blockTotals(&block, printtext::BlockHeading::SinceRegistration, reg)));
        status != StatusCode::kOk) {
        return status;
    }
    return printReportEnd();
}

int ReportsWorker::printArchiveTotals() {
    const RegData reg = EepromDataHolder::instance().regData();
    if (const int status = print(rendered(printtext::headingBlock(reg)));
        status != StatusCode::kOk) {
        return status;
    }
    CounterSummary summary;
    if (archive_ == nullptr || !archive_->readArchiveBlock(summary)) {
        return StatusCode::kArchiveFault;
    }
    if (const int status = print(printtext::render(printtext::summaryTotals(&summary)));
        status != StatusCode::kOk) {
        return status;
    }
    return printReportEnd();
}

int ReportsWorker::printRange(Kind kind, const Bytes& bounds) {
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
    if (const int status = print(rendered(printtext::headingBlock(reg)));
        status != StatusCode::kOk) {
        return status;
    }
    print(lineBytes(title, printtext::kCentredBold));
    if (const int status = print(lineBytes(rangeLine, printtext::kNormal));
        status != StatusCode::kOk) {
        return status;
    }
    if (const int status = print(printtext::render(printtext::summaryTotals(&sum)));
        status != StatusCode::kOk) {
        return status;
    }
    return printReportEnd();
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
    if (const int printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
        return CoreApiResult(printer);
    }
    // Without a card there is nothing to copy from; a closed archive still
    // holds every document.
    if (const int state = FrStatus::generalCheckOfClosedArchive(); state != StatusCode::kOk) {
        return CoreApiResult(state);
    }
    if (archive_ == nullptr) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    std::shared_ptr<BaseWorkDocument> document;
    if (const std::int32_t loaded = archive_->loadDocument(le::get32(login.rest.data()), document);
        loaded != StatusCode::kOk) {
        return CoreApiResult(loaded);
    }
    if (document == nullptr) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    return CoreApiResult(printCopy(*document));
}

int ReportsWorker::printCopy(BaseWorkDocument& document) {
    const Bytes copyLine = printtext::copyLine().render(false);
    switch (document.type()) {
        case DocumentType::Registration: {
            auto* report = dynamic_cast<FiscalizationDocument*>(&document);
            if (report == nullptr) {
                break;
            }
            sealRegistrationData(*report);
            // The report's own header is empty (nothing is printed when it
            // is begun); its copy starts with the common one.
            print(report->BaseDocument::printHeader());
            print(copyLine);
            print(printtext::render(printtext::blockTotals(
                report->previousTotals(), printtext::BlockHeading::SinceRegistration,
                report->regData())));
            return print(report->printFooter(true));
        }
        case DocumentType::ShiftClose: {
            auto* report = dynamic_cast<CloseCycleDoc*>(&document);
            if (report == nullptr) {
                break;
            }
            if (!report->regData().isValid()) {
                sealRegistrationData(*report);
            }
            print(report->printHeader());
            print(copyLine);
            print(report->totalsText());
            return print(report->printFooter(true));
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
            print(receipt->printHeader());
            print(copyLine);
            for (const ReceiptOperation& item : receipt->items()) {
                print(item.printText(layout));
            }
            return print(receipt->printFooter(true));
        }
        case DocumentType::ArchiveClose: {
            auto* report = dynamic_cast<ArchiveCloseDoc*>(&document);
            if (report == nullptr) {
                break;
            }
            if (!report->regData().isValid()) {
                sealRegistrationData(*report);
            }
            print(report->printHeader());
            print(copyLine);
            print(report->countersText());
            return print(report->printFooter(true));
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
            print(document.printHeader());
            print(copyLine);
            return print(document.printFooter(true));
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
    if (const int printer = printer_.checkPrinter(); printer != StatusCode::kOk) {
        return CoreApiResult(printer);
    }
    if (const int state = FrStatus::checkShiftClose(); state != StatusCode::kOk) {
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
    if (const int status = print(rendered(printtext::headingBlock(reg)));
        status != StatusCode::kOk) {
        return CoreApiResult(status);
    }
    print(lineBytes(kTapeTitle, printtext::kCentredBold));
    if (fresh) {
        PrintDocument shiftLines = PrintDocument::make(printtext::style(printtext::kCentredBold));
        shiftLines.addLine(kShiftLabel + std::to_string(int{FrStatus::getShiftNumber()}));
        shiftLines.addLine(kOpenedLabel + printtext::dateTimeText(FrStatus::getShiftOpenTime()));
        print(shiftLines.render(false));
        CounterBlock shift;
        if (!archive_->readShiftBlock(shift)) {
            return CoreApiResult(StatusCode::kArchiveFault);
        }
        if (const int status = print(printtext::render(
                printtext::blockTotals(&shift, printtext::BlockHeading::Shift, reg)));
            status != StatusCode::kOk) {
            return CoreApiResult(status);
        }
    } else {
        print(lineBytes(kContinuedLine, printtext::kCentredBold));
    }
    const PrintStyle separatorStyle = printtext::style(printtext::kNormal);
    const Bytes separator =
        PrintDocument::make(
            std::string(static_cast<std::size_t>(charsPerLine(separatorStyle)), '-'),
            separatorStyle)
            .render(false);
    print(separator);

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
        const std::int32_t loaded = archive_->loadDocument(n, document);
        auto* receipt = dynamic_cast<ReceiptDoc*>(document.get());
        if (loaded != StatusCode::kOk || receipt == nullptr) {
            return CoreApiResult(
                loaded != StatusCode::kOk ? loaded : StatusCode::kWrongDocumentClass,
                answerNumber(printedThrough));
        }
        std::vector<Bytes> jobs;
        jobs.push_back(receipt->tapeHeader());
        for (const ReceiptOperation& item : receipt->items()) {
            jobs.push_back(item.printText(layout));
        }
        jobs.push_back(receipt->tapeTotals());
        for (const Bytes& job : jobs) {
            if (const int status = print(job); status != StatusCode::kOk) {
                return CoreApiResult(status, answerNumber(printedThrough));
            }
        }
        printedThrough = n;
        print(separator);
    }
    if (const int status = printReportEnd(); status != StatusCode::kOk) {
        return CoreApiResult(status, answerNumber(printedThrough));
    }
    return CoreApiResult(StatusCode::kOk);
}
