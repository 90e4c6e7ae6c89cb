#include "workers/documentsworker.h"

#include "bookkeeping/printtext.h"
#include "codec/commandcode.h"
#include "codec/documenttype.h"
#include "codec/statuscode.h"
#include "devices/printerport.h"
#include "documents/archiveclosedoc.h"
#include "documents/closecycledoc.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "platform/board.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frsettings.h"
#include "state/frstatus.h"
#include "state/printdocument.h"
#include "state/printersettings.h"
#include "stores/discounttable.h"
#include "stores/sdarchive.h"
#include "stores/sectiontable.h"
#include "workers/opendocumentslot.h"
#include "workers/storeddocumentstatus.h"

#include <array>

namespace {

// "\nДОКУМЕНТ ОТМЕНЕН\n"
constexpr const char* kCancelledText =
    "\n\x84\x8E\x8A\x93\x8C\x85\x8D\x92 \x8E\x92\x8C\x85\x8D\x85\x8D\n";
// "ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ\n"
constexpr const char* kPreviewText =
    "\x8F\x90\x85\x84\x82\x80\x90\x88\x92\x85\x8B\x9C\x8D\x80\x9F \x8F\x85\x97\x80\x92\x9C\n";
// The large character font: the preview's mark must stand out from the
// report it marks.
constexpr std::uint8_t kPreviewFont = 2;

// Whether the cashier holds any one of the rights that open a document of
// this type.
bool mayOpen(const Cashier& cashier, DocumentType type) {
    std::uint16_t anyOf = 0;
    switch (type) {
        case DocumentType::Registration:
        case DocumentType::ArchiveClose:
            anyOf = Rights::kRegistration;
            break;
        case DocumentType::Receipt:
            anyOf = Rights::kSales | Rights::kReturns;
            break;
        case DocumentType::ShiftClose:
        case DocumentType::CashIn:
        case DocumentType::CashOut:
        case DocumentType::ShiftOpen:
            anyOf = Rights::kSales | Rights::kReturns | Rights::kShiftAndCash;
            break;
    }
    return (cashier.rights & anyOf) != 0;
}

int stateCheck(DocumentType type) {
    switch (type) {
        case DocumentType::Registration:
            return FrStatus::checkRegistration();
        case DocumentType::ShiftClose:
            return FrStatus::checkShiftClose();
        case DocumentType::Receipt:
            return FrStatus::checkReceipt();
        case DocumentType::ArchiveClose:
            return FrStatus::checkArchiveClose();
        case DocumentType::CashIn:
            return FrStatus::checkCashIn();
        case DocumentType::CashOut:
            return FrStatus::checkCashOut();
        case DocumentType::ShiftOpen:
            return FrStatus::checkShiftOpen();
    }
    return StatusCode::kWrongDocumentType;
}

std::uint32_t nowSeconds() {
    return static_cast<std::uint32_t>(platform::board().nowSeconds());
}

Bytes missingTagAnswer(tag::Number missing) {
    Bytes out;
    le::append16(out, missing);
    return out;
}

}  // namespace

DocumentEnvironment currentDocumentEnvironment() {
    DocumentEnvironment environment;
    environment.section = [](int number, Section& out) { return getSection(number, out); };
    environment.discount = [](int number, Discount& out) { return getDiscount(number, out); };
    environment.itemLayout =
        (loadPrinterSettings().printerFlags & PrinterSettings::kItemLayoutFlag) != 0;
    environment.rounding = currentFrSettings().rounding();
    environment.shiftValues = currentShiftValues();
    return environment;
}

std::uint8_t DocumentsWorker::documentTypeOf(std::uint32_t code) {
    const DocumentKind* kind = documentKindOfCommand(code);
    return kind != nullptr ? toByte(kind->type) : 0;
}

Status DocumentsWorker::beginChecks(std::uint8_t type, const Cashier& cashier) {
    if (!isDocumentType(type)) {
        return StatusCode::kWrongDocumentType;
    }
    if (!EepromDataHolder::instance().modelData().isValid()) {
        return StatusCode::kModelDataInvalid;
    }
    if (!checkClock()) {
        return StatusCode::kClockBehind;
    }
    {
        const OpenDocumentSlot::Access slot;
        if (!slot.isEmpty()) {
            return StatusCode::kDocumentAlreadyOpen;
        }
    }
    const auto documentType = static_cast<DocumentType>(type);
    if (!mayOpen(cashier, documentType)) {
        return StatusCode::kNoRight;
    }
    return stateCheck(documentType);
}

CoreApiResult DocumentsWorker::beginDocument(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != StatusCode::kOk) {
        return CoreApiResult(login.status);
    }
    const std::uint8_t type = documentTypeOf(transaction.code);
    if (const std::int32_t refused = beginChecks(type, login.cashier)) {
        return CoreApiResult(refused);
    }
    if (const int printer = printer_.checkPrinter()) {
        return CoreApiResult(printer);
    }
    const EepromDataHolder& holder = EepromDataHolder::instance();
    const ModelData model = holder.modelData();
    const RegData reg = holder.regData();
    // A registration report makes a new registration record; it does not
    // start from the one in force.
    const bool registration = type == toByte(DocumentType::Registration);
    std::shared_ptr<BaseWorkDocument> document =
        createDocument(type, &model, registration ? nullptr : &reg, &login.cashier);
    if (document == nullptr) {
        return CoreApiResult(StatusCode::kDocumentNotCreated);
    }
    document->setEnvironment(currentDocumentEnvironment());
    if (const std::int32_t refused = document->begin(login.rest)) {
        return CoreApiResult(refused);
    }
    {
        OpenDocumentSlot::Access slot;
        slot.put(document);
    }
    const Bytes header = document->printHeader();
    const int printed = header.empty() ? printer_.checkPrinter() : printer_.print(header);
    if (printed != StatusCode::kOk) {
        // A document whose header did not come out on paper cannot go on.
        OpenDocumentSlot::Access slot;
        static_cast<void>(slot.take());
        return CoreApiResult(printed);
    }
    return CoreApiResult(StatusCode::kOk);
}

CoreApiResult DocumentsWorker::addDocumentTag(const CoreTransaction& transaction) {
    if (const int printer = printer_.checkPrinter()) {
        return CoreApiResult(printer);
    }
    OpenDocumentSlot::Access slot;
    if (slot.isEmpty()) {
        return CoreApiResult(StatusCode::kNoDocumentOpen);
    }
    const std::shared_ptr<BaseWorkDocument> document = slot.document();
    TagRecord record;
    const bool parsed = record.parseExact(transaction.data);
    // A name record that could not be read would otherwise reach the
    // document with an empty value and silently clear the operator's name.
    // The receipt takes no name record at all and refuses it as it is.
    if (!parsed && record.tag() == tag::kCashierName && document->type() != DocumentType::Receipt) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    // Each item prints with the settings as they stand when it arrives: the
    // item layout flag may change while a receipt is open.
    document->setEnvironment(currentDocumentEnvironment());
    Bytes printText;
    const std::int32_t added = document->addTag(record, printText);
    if (!printText.empty()) {
        const int printed = printer_.print(printText);
        if (printed != StatusCode::kOk) {
            static_cast<void>(slot.take());
            return CoreApiResult(printed);
        }
    }
    return CoreApiResult(added);
}

void DocumentsWorker::stampArchiveId(BaseWorkDocument& document) {
    if (document.regData().archiveId() != 0 || archive_ == nullptr) {
        return;
    }
    RegData reg = document.regData();
    reg.setArchiveId(archive_->readArchiveId());
    document.setRegData(reg);
}

CoreApiResult DocumentsWorker::endDocument(const CoreTransaction& transaction) {
    const std::uint32_t now = nowSeconds();
    std::shared_ptr<BaseWorkDocument> stored;
    {
        OpenDocumentSlot::Access slot;
        if (slot.isEmpty()) {
            return CoreApiResult(StatusCode::kNoDocumentOpen);
        }
        const std::shared_ptr<BaseWorkDocument> document = slot.document();
        if (document->typeByte() != documentTypeOf(transaction.code)) {
            return CoreApiResult(StatusCode::kWrongDocumentType);
        }
        if (!checkClock(now)) {
            return CoreApiResult(StatusCode::kClockBehind);
        }
        if (const int printer = printer_.checkPrinter()) {
            static_cast<void>(slot.take());
            return CoreApiResult(printer);
        }
        stampArchiveId(*document);
        // The end checks and numbers with the shift and drawer as they stand
        // now, not as they stood at begin.
        document->setShiftValues(currentShiftValues());
        tag::Number missing = 0;
        std::int32_t status = document->finish(now, EepromDataHolder::instance().deviceKey(),
                                               transaction.data, missing);
        if (status == StatusCode::kMissingTag) {
            return CoreApiResult(status, missingTagAnswer(missing));
        }
        if (status == StatusCode::kOk) {
            status =
                archive_ != nullptr ? archive_->storeDocument(document) : StatusCode::kArchiveFault;
        }
        // A document that could not be finished or stored stays open, so
        // that the host can put right what was wrong and end it again.
        if (status != StatusCode::kOk) {
            return CoreApiResult(status);
        }
        stored = slot.take();
    }
    updateStatusForStoredDocument(*stored, archive_);
    printStoredDocument(*stored);
    // The close answer gives the drawer with this document counted in.
    stored->setShiftValues(currentShiftValues());
    return CoreApiResult(StatusCode::kOk, stored->closeAnswer());
}

void DocumentsWorker::printIfAny(const Bytes& bytes) {
    if (!bytes.empty()) {
        static_cast<void>(printer_.print(bytes));
    }
}

void DocumentsWorker::printStoredDocument(const BaseWorkDocument& document) {
    switch (document.type()) {
        case DocumentType::Registration: {
            const auto& report = static_cast<const FiscalizationDocument&>(document);
            // The report's own header is empty: it was begun before the
            // registration it makes was known.
            printIfAny(report.BaseDocument::printHeader());
            printIfAny(printtext::render(printtext::blockTotals(
                report.previousTotals(), printtext::BlockHeading::SinceRegistration,
                report.regData())));
            break;
        }
        case DocumentType::ShiftClose:
            printIfAny(static_cast<const CloseCycleDoc&>(document).totalsText());
            break;
        case DocumentType::ArchiveClose:
            printIfAny(static_cast<const ArchiveCloseDoc&>(document).countersText());
            break;
        case DocumentType::Receipt:
        case DocumentType::CashIn:
        case DocumentType::CashOut:
        case DocumentType::ShiftOpen:
            break;
    }
    printIfAny(document.printFooter(true));
}

CoreApiResult DocumentsWorker::cancelDocument(const CoreTransaction&) {
    {
        OpenDocumentSlot::Access slot;
        if (slot.isEmpty()) {
            return CoreApiResult(StatusCode::kNoDocumentOpen);
        }
        static_cast<void>(slot.take());
    }
    const PrintDocument notice = PrintDocument::make(
        kCancelledText, printtext::style(printtext::kCentredBoldEnlarged, printtext::kSmallFont));
    static_cast<void>(printer_.print(notice.render(true)));
    return CoreApiResult(StatusCode::kOk);
}

CoreApiResult DocumentsWorker::queryOpenDocument(const CoreTransaction&) {
    const OpenDocumentSlot::Access slot;
    if (slot.isEmpty()) {
        return CoreApiResult(StatusCode::kNoDocumentOpen);
    }
    return CoreApiResult(StatusCode::kOk, slot.document()->stateSummary());
}

CoreApiResult DocumentsWorker::previewRegistration(const CoreTransaction& transaction) {
    const std::uint32_t now = nowSeconds();
    const OpenDocumentSlot::Access slot;
    if (slot.isEmpty()) {
        return CoreApiResult(StatusCode::kNoDocumentOpen);
    }
    if (slot.document()->type() != DocumentType::Registration) {
        return CoreApiResult(StatusCode::kWrongDocumentType);
    }
    if (!checkClock(now)) {
        return CoreApiResult(StatusCode::kClockBehind);
    }
    const std::shared_ptr<FiscalizationDocument> preview =
        std::dynamic_pointer_cast<FiscalizationDocument>(slot.document()->clone());
    if (preview == nullptr) {
        return CoreApiResult(StatusCode::kDocumentNotCreated);
    }
    stampArchiveId(*preview);
    tag::Number missing = 0;
    const std::int32_t status =
        preview->finish(now, EepromDataHolder::instance().deviceKey(), transaction.data, missing);
    if (status == StatusCode::kMissingTag) {
        return CoreApiResult(status, missingTagAnswer(missing));
    }
    if (status != StatusCode::kOk) {
        return CoreApiResult(status);
    }
    const std::uint32_t next = FrStatus::getLastDocumentNumber() + 1;
    CounterBlock previous;
    if (next >= 2 && archive_ != nullptr && archive_->readRegistrationBlock(previous)) {
        preview->setPreviousTotals(previous);
    }
    // Sealed without the device key: the sign printed on a preview must not
    // be the one the stored report will carry. The seal gives no stored
    // form then, which a preview does not need; it only numbers the report.
    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    static_cast<void>(preview->seal(descriptor, data, next, next, Bytes(), 0));

    printIfAny(preview->BaseDocument::printHeader());
    printIfAny(printtext::line(kPreviewText, printtext::kCentredBold, kPreviewFont).render(false));
    printIfAny(printtext::render(printtext::blockTotals(preview->previousTotals(),
                                                        printtext::BlockHeading::SinceRegistration,
                                                        preview->regData())));
    printIfAny(preview->printFooter(true));
    return CoreApiResult(StatusCode::kOk);
}
