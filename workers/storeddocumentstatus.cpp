#include "workers/storeddocumentstatus.h"

#include "documents/cashctrldocument.h"
#include "documents/receiptdoc.h"
#include "state/frstatus.h"
#include "stores/sdarchive.h"

#include <algorithm>

namespace {

std::uint64_t kopecks(const Decimal& amount) {
    return amount.mantissa() > 0 ? static_cast<std::uint64_t>(amount.mantissa()) : 0;
}

// The drawer never goes below empty: what is paid out beyond it was never
// counted in.
void lowerDrawer(std::uint64_t amount) {
    const std::uint64_t drawer = FrStatus::getCashInDrawer();
    FrStatus::setCashInDrawer(drawer - std::min(amount, drawer));
}

void raiseDrawer(std::uint64_t amount) {
    FrStatus::setCashInDrawer(FrStatus::getCashInDrawer() + amount);
}

}  // namespace

void updateStatusForStoredDocument(const BaseWorkDocument& document, SdArchive* archive) {
    const std::uint32_t number = document.number();
    const std::uint32_t dateTime = document.dateTime();
    switch (document.type()) {
        case DocumentType::Registration:
            FrStatus::setFlags(FrStatus::kRegistered, true);
            if (archive != nullptr) {
                FrStatus::setRegistrationCount(archive->registrationCount());
            }
            break;
        case DocumentType::ShiftClose:
            FrStatus::setFlags(FrStatus::kShiftOpen, false);
            FrStatus::setShiftLastNumber(number);
            FrStatus::setShiftCloseTime(dateTime);
            break;
        case DocumentType::Receipt: {
            const auto& receipt = static_cast<const ReceiptDoc&>(document);
            if (receipt.isIncoming()) {
                raiseDrawer(kopecks(receipt.cash()));
            } else {
                lowerDrawer(kopecks(receipt.cash()));
            }
            FrStatus::setShiftLastNumber(number);
            FrStatus::setReceiptCounter(receipt.receiptNumber());
            break;
        }
        case DocumentType::ArchiveClose:
            FrStatus::setFlags(FrStatus::kArchiveClosed, true);
            break;
        case DocumentType::CashIn:
            raiseDrawer(kopecks(static_cast<const CashCtrlDocument&>(document).cashAmount()));
            FrStatus::setShiftLastNumber(number);
            break;
        case DocumentType::CashOut:
            lowerDrawer(kopecks(static_cast<const CashCtrlDocument&>(document).cashAmount()));
            FrStatus::setShiftLastNumber(number);
            break;
        case DocumentType::ShiftOpen:
            FrStatus::setFlags(FrStatus::kShiftOpen, true);
            FrStatus::setReceiptCounter(0);
            FrStatus::setShiftOpenNumber(number);
            FrStatus::setShiftOpenTime(dateTime);
            FrStatus::setShiftLastNumber(number);
            FrStatus::setShiftCloseTime(0);
            break;
    }
    FrStatus::setLastDocumentNumber(number);
    FrStatus::setLastDocumentTime(dateTime);
    FrStatus::setShiftNumber(document.shift());
    FrStatus::setOpenDocumentType(0);
    if (archive != nullptr) {
        FrStatus::setArchiveFreeSpace(archive->freeSpaceUnits());
    }
}
