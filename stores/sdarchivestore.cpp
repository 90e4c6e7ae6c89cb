#include "codec/statuscode.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/fiscalizationdocument.h"
#include "documents/journalrules.h"
#include "documents/receiptdoc.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/sdarchive.h"
#include "stores/sdarchiveio.h"

// Storing a document: a prepare that numbers and seals it and works out the
// state it leaves, touching nothing on the card; then the commit, whose
// order is what makes a store all or nothing across a power cut: the data
// and the descriptor beyond the last document, the intent record with the
// old state, the new state with the last document slot last, the clear of
// the intent record. What follows the commit repairs itself at the next
// start.

namespace {

using sdarchiveio::holdsDocument;
using sdarchiveio::kMaxFileBytes;
using Slot = ArchiveState::Slot;
namespace L = ArchiveLayout;

// The classes that each stored type must have, so that a document object of
// another class is refused rather than cast.
bool hasClassOfType(const BaseWorkDocument& document) {
    switch (document.typeByte()) {
        case DocDescriptor::kRegistration:
            return dynamic_cast<const FiscalizationDocument*>(&document) != nullptr;
        case DocDescriptor::kShiftClose:
            return dynamic_cast<const CloseCycleDoc*>(&document) != nullptr;
        case DocDescriptor::kReceipt:
            return dynamic_cast<const ReceiptDoc*>(&document) != nullptr;
        case DocDescriptor::kArchiveClose:
            return dynamic_cast<const ArchiveCloseDoc*>(&document) != nullptr;
        case DocDescriptor::kCashIn:
        case DocDescriptor::kCashOut:
            return dynamic_cast<const CashCtrlDocument*>(&document) != nullptr;
        case DocDescriptor::kShiftOpen:
            return dynamic_cast<const CycleOpenDocument*>(&document) != nullptr;
        default:
            return false;
    }
}

}  // namespace

Status SdArchive::storeDocument(const std::shared_ptr<BaseWorkDocument>& document) {
    if (document == nullptr || !hasClassOfType(*document) || !document->canOpen()) {
        return StatusCode::kDocumentNotCreated;
    }
    PreparedStore store;
    const Status prepared = prepareStore(*document, store);
    if (prepared != StatusCode::kOk) {
        return prepared;
    }
    if (!commitStore(store)) {
        return StatusCode::kArchiveFault;
    }

    // Committed: what follows repairs itself at the next start when it
    // fails, and does not change the answer.
    const std::uint8_t type = document->typeByte();
    if (type == DocDescriptor::kRegistration) {
        EepromDataHolder& holder = EepromDataHolder::instance();
        if (!EepromStore::writeRegData(document->regData())) {
            FrStatus::setFlags(FrStatus::kEepromFault, true);
        }
        holder.setRegData(document->regData());
    }
    if (journalrules::keptInInternalStorage(type)) {
        appendToInternalStorage(*store.descriptor, journalrules::storageBlockOf(*document));
    }
    return StatusCode::kOk;
}

Status SdArchive::prepareStore(BaseWorkDocument& document, PreparedStore& out) {
    if (!open() || !readState(out.old)) {
        return StatusCode::kArchiveFault;
    }
    const ArchiveState& old = out.old;
    const std::uint32_t first = base();
    if (!base_) {
        return StatusCode::kArchiveFault;
    }
    const DocDescriptor last = old.descriptor(Slot::LastDocument);
    const bool empty = !holdsDocument(last);
    const std::uint32_t number = empty ? first + 1 : last.number() + 1;
    const std::uint64_t dataOffset =
        empty ? static_cast<std::uint64_t>(L::kDataAt) : last.dataOffset() + last.dataLength();
    if (!L::hasSlot(first, number)) {
        return StatusCode::kArchiveFault;
    }
    const std::uint32_t registrationNumber = document.typeByte() == DocDescriptor::kRegistration
                                                 ? number
                                                 : old.descriptor(Slot::LastRegistration).number();

    // The counters that the report carries are the ones before it counts.
    if (auto* shiftClose = dynamic_cast<CloseCycleDoc*>(&document)) {
        shiftClose->setShiftTotals(old.shiftBlock());
    } else if (auto* archiveClose = dynamic_cast<ArchiveCloseDoc*>(&document)) {
        archiveClose->setArchiveTotals(old.archiveBlock());
        archiveClose->setSinceRegistration(old.registrationBlock());
    } else if (auto* registration = dynamic_cast<FiscalizationDocument*>(&document)) {
        if (number >= 2) {
            registration->setPreviousTotals(old.registrationBlock());
        }
    }

    const Bytes deviceKey = EepromDataHolder::instance().deviceKey();
    if (!document.seal(out.descriptor, out.data, number, registrationNumber, deviceKey,
                       dataOffset)) {
        return document.toStored().size() > document.maxStoredSize() ? StatusCode::kDocumentTooLarge
                                                                     : StatusCode::kNotSerialisable;
    }
    // A receipt's head, which seal made and signed, is its first segment;
    // its tax rates, sections and items follow it, and the descriptor gives
    // the length of them all, so that the receipt reads back whole.
    if (auto* receipt = dynamic_cast<ReceiptDoc*>(&document)) {
        out.data = receipt->storedSegments();
        if (out.data.size() > L::kMaxReceiptBytes) {
            return StatusCode::kDocumentTooLarge;
        }
        out.descriptor->setDataLength(static_cast<std::uint16_t>(out.data.size()));
        out.descriptor->setDescriptorCrc(out.descriptor->computeDescriptorCrc());
    }
    if (out.data.empty() || dataOffset + out.data.size() > kMaxFileBytes) {
        return StatusCode::kArchiveFault;
    }

    out.number = number;
    out.dataOffset = dataOffset;
    out.slotOffset = L::slotOffset(first, number);
    out.next = old;
    journalrules::applyToState(document, *out.descriptor, out.next);
    return StatusCode::kOk;
}

bool SdArchive::commitStore(const PreparedStore& store) {
    // A torn intent record of an earlier failure must not stand beside the
    // new one.
    if (intentDirty_ && !clearIntent()) {
        return false;
    }
    // The data and the descriptor go beyond the last document, where no
    // reader looks until the last document slot names them.
    if (!file_.writeAt(static_cast<std::int64_t>(store.dataOffset), store.data.data(),
                       store.data.size()) ||
        !file_.writeAt(store.slotOffset, store.descriptor->bytes().data(), DocDescriptor::kSize)) {
        return false;
    }
    if (!writeIntent(store.number, store.old)) {
        rollBack(store.number, store.old, false);
        return false;
    }
    // Everything but the last document slot, then that slot: until it names
    // the new document, a reader that finds no intent record sees the old
    // numbering.
    const std::size_t lastSlotAt = ArchiveState::slotAt(Slot::LastDocument);
    const std::size_t afterLastSlot = lastSlotAt + DocDescriptor::kSize;
    const std::uint8_t* image = store.next.bytes().data();
    if (!file_.writeAt(L::kStateAt, image, lastSlotAt) ||
        !file_.writeAt(L::kStateAt + static_cast<std::int64_t>(afterLastSlot),
                       image + afterLastSlot, L::kStateSize - afterLastSlot) ||
        !file_.writeAt(L::kStateAt + static_cast<std::int64_t>(lastSlotAt), image + lastSlotAt,
                       DocDescriptor::kSize)) {
        rollBack(store.number, store.old, false);
        return false;
    }
    if (!clearIntent()) {
        rollBack(store.number, store.old, true);
        return false;
    }
    return true;
}

void SdArchive::rollBack(std::uint32_t number, const ArchiveState& old, bool commitFailed) {
    const bool restored =
        (!commitFailed || writeIntent(number, old)) && writeState(old) && clearIntent();
    if (!restored) {
        // Until the file is opened again, which puts the old state back from
        // the intent record, nothing reads or writes a half-made state.
        close();
    }
}
