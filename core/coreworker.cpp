#include "core/coreworker.h"

#include "codec/printabletext.h"
#include "codec/statuscode.h"
#include "core/dispatchtable.h"
#include "core/startup.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "state/printdocument.h"
#include "state/printstyle.h"
#include "stores/eepromstore.h"

namespace {

constexpr std::size_t kStyleBytes = 4;
constexpr std::uint8_t kLineSpacingCodes = 6;

// Bits of the fourth style byte of a formatted print.
constexpr std::uint8_t kHostBold = 0x01;
constexpr std::uint8_t kHostReserved = 0x02;
constexpr std::uint8_t kHostInverted = 0x04;
constexpr std::uint8_t kHostEnlarged = 0x08;
constexpr std::uint8_t kHostCut = 0x10;

}  // namespace

void CoreWorker::startUp() {
    StartUp::run(*this);
}

CoreApiResult CoreWorker::dispatchCommand(const CoreTransaction& transaction) {
    const DispatchTable::Handler handler = DispatchTable::find(transaction.code);
    if (handler == nullptr) {
        return CoreApiResult(StatusCode::kUnknownCommand);
    }
    return handler(*this, transaction);
}

// Returns false only when the queue had nothing to take; a command that failed still counts as
// served.
bool CoreWorker::serveOne() {
    CoreTransaction transaction;
    if (!queue_.take(transaction)) {
        return false;
    }
    CoreApiResult result = dispatchCommand(transaction);
    // Handlers leave the id at 0, so it is copied here, where the answer can still be matched to
    // its request.
    result.id = transaction.id;
    queue_.postResult(result);
    return true;
}

namespace {

template <typename Record>
CoreApiResult recordAnswer(bool read, const Record& record) {
    if (!read) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    return CoreApiResult(StatusCode::kOk, Bytes(record.bytes().begin(), record.bytes().end()));
}

}  // namespace

CoreApiResult CoreWorker::getShiftBlock(const CoreTransaction&) {
    CounterBlock block;
    return recordAnswer(archive_ != nullptr && archive_->readShiftBlock(block), block);
}

CoreApiResult CoreWorker::getRegistrationBlock(const CoreTransaction&) {
    CounterBlock block;
    return recordAnswer(archive_ != nullptr && archive_->readRegistrationBlock(block), block);
}

CoreApiResult CoreWorker::getArchiveBlock(const CoreTransaction&) {
    CounterSummary block;
    return recordAnswer(archive_ != nullptr && archive_->readArchiveBlock(block), block);
}

CoreApiResult CoreWorker::getSectionTotals(const CoreTransaction&) {
    Bytes totals;
    if (archive_ == nullptr ||
        !archive_->readSectionTotals(static_cast<int>(OperationKind::kCount), totals)) {
        return CoreApiResult(StatusCode::kArchiveFault);
    }
    return CoreApiResult(StatusCode::kOk, std::move(totals));
}

CoreApiResult CoreWorker::printerStatus(const CoreTransaction&) {
    return CoreApiResult(printer_.checkPrinter());
}

CoreApiResult CoreWorker::printFormattedText(const CoreTransaction& transaction) {
    const Bytes& d = transaction.data;
    if (d.size() < kStyleBytes) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    PrintStyle style = PrintStyle::defaultStyle();
    style.setLineSpacing(static_cast<std::uint8_t>(d[0] % kLineSpacingCodes));
    std::uint8_t flags = PrintStyle::kHostStyle;
    if (d[1] == 1) {
        flags |= PrintStyle::kCentered;
    } else if (d[1] == 2) {
        flags |= PrintStyle::kRightAligned;
    }
    if (d[3] & kHostBold)
        flags |= PrintStyle::kBold;
    if (d[3] & kHostReserved)
        flags |= PrintStyle::kReserved;
    if (d[3] & kHostInverted)
        flags |= PrintStyle::kInverted;
    if (d[3] & kHostEnlarged)
        flags |= PrintStyle::kEnlarged;
    style.setFlags(flags);
    style.setFont(static_cast<std::uint8_t>(d[2] & 3));

    const std::string text(d.begin() + kStyleBytes, d.end());
    if (!isPrintableText(text)) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    const PrintDocument document = PrintDocument::make(text, style);
    return CoreApiResult(printer_.print(document.render((d[3] & kHostCut) != 0)));
}

CoreApiResult CoreWorker::printRaw(const CoreTransaction& transaction) {
    if (transaction.data.empty()) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    return CoreApiResult(printer_.sendRaw(transaction.data));
}

CoreApiResult CoreWorker::cutPaper(const CoreTransaction&) {
    return CoreApiResult(printer_.feedAndCut());
}

CoreApiResult CoreWorker::setSerialNumber(const CoreTransaction& transaction) {
    const LoginResult login = BaseWorker::login(transaction.data);
    if (login.status != 0) {
        return CoreApiResult(login.status);
    }
    EepromDataHolder& holder = EepromDataHolder::instance();
    if (holder.modelData().isValid()) {
        return CoreApiResult(StatusCode::kSerialAlreadySet);
    }
    const Bytes& digits = login.rest;
    if (digits.size() != ModelData::kSerialWidth) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    if (!hasRights(login.cashier, Rights::kSerialNumber)) {
        return CoreApiResult(StatusCode::kNoRight);
    }
    for (std::uint8_t c : digits) {
        if (c < '0' || c > '9') {
            return CoreApiResult(StatusCode::kBadRequest);
        }
    }
    // A check value made without the key can never be set right again, and
    // no document could be signed: refuse until the EEPROM gives a key.
    if (!holder.hasDeviceKey()) {
        return CoreApiResult(StatusCode::kEepromFault);
    }
    ModelData model;
    model.setSerialNumber(std::string(digits.begin(), digits.end()));
    if (!model.computeCheck(holder.deviceKey())) {
        return CoreApiResult(StatusCode::kBadRequest);
    }
    if (!EepromStore::writeModelData(model)) {
        FrStatus::setFlags(FrStatus::kEepromFault, true);
        return CoreApiResult(StatusCode::kEepromFault);
    }
    holder.setModelData(model);
    return CoreApiResult(0);
}
