#include "stores/sdarchive.h"

#include "codec/statuscode.h"
#include "documents/documentfactory.h"
#include "documents/journalrules.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/internalstorage.h"
#include "stores/sdarchiveio.h"

// Reading the archive: its slots and blocks, the shift state at start-up,
// and documents read back.

namespace {

using sdarchiveio::holdsDocument;
using sdarchiveio::kMaxFileBytes;
using sdarchiveio::kUnitBytes;
using sdarchiveio::readU32;
using Slot = ArchiveState::Slot;
namespace L = ArchiveLayout;

}  // namespace

SdArchive::SdArchive(std::string boardPath) : boardPath_(std::move(boardPath)) {}

bool SdArchive::readDescriptor(std::uint32_t number, DocDescriptor& out) {
    if (!open()) {
        return false;
    }
    const std::uint32_t first = base();
    if (!base_ || !L::hasSlot(first, number)) {
        return false;
    }
    DocDescriptor descriptor;
    if (!file_.readAt(L::slotOffset(first, number), descriptor.mutableBytes().data(),
                      DocDescriptor::kSize)) {
        return false;
    }
    out = descriptor;
    return true;
}

SdArchive::LastDocument SdArchive::lastDocument() {
    ArchiveState state;
    if (!readState(state)) {
        return {};
    }
    const DocDescriptor last = state.descriptor(Slot::LastDocument);
    if (holdsDocument(last)) {
        return {last.number(), last.dateTime()};
    }
    // A new card goes on from the internal storage's numbering and clock.
    DocDescriptor stored;
    if (InternalStorage::lastDescriptor(stored)) {
        return {stored.number(), stored.dateTime()};
    }
    return {};
}

namespace {

// A totals block of the state as the host reads it: with the kind bytes of
// its entries set.
template <typename Layout>
bool readBlock(SdArchive& archive, Layout (ArchiveState::*block)() const, Layout& out) {
    ArchiveState state;
    if (!archive.readState(state)) {
        return false;
    }
    out = journalrules::withKinds((state.*block)());
    return true;
}

}  // namespace

bool SdArchive::readShiftBlock(CounterBlock& out) {
    return readBlock(*this, &ArchiveState::shiftBlock, out);
}

bool SdArchive::readRegistrationBlock(CounterBlock& out) {
    return readBlock(*this, &ArchiveState::registrationBlock, out);
}

bool SdArchive::readArchiveBlock(CounterSummary& out) {
    return readBlock(*this, &ArchiveState::archiveBlock, out);
}

bool SdArchive::readSectionTotals(int count, Bytes& out) {
    ArchiveState state;
    if (count < 1 || count > static_cast<int>(OperationKind::kCount) || !readState(state)) {
        return false;
    }
    out.clear();
    for (int kind = 0; kind < count; ++kind) {
        const SectionTotals totals = state.sectionTotals(static_cast<std::size_t>(kind));
        out.insert(out.end(), totals.bytes().begin(), totals.bytes().end());
    }
    return true;
}

std::uint32_t SdArchive::readArchiveId() {
    std::uint32_t id = 0;
    return open() && readU32(file_, L::kArchiveIdAt, id) ? id : 0;
}

std::uint8_t SdArchive::registrationCount() {
    ArchiveState state;
    return readState(state) ? state.registrationCount() : 0;
}

std::uint32_t SdArchive::freeSpaceUnits() {
    std::uint32_t units = SdCard::freeSpaceUnits();
    ArchiveState state;
    if (!readState(state)) {
        return 0;
    }
    const DocDescriptor last = state.descriptor(Slot::LastDocument);
    const std::uint32_t lastNumber = holdsDocument(last) ? last.number() : base();
    const std::uint64_t slotsLeft =
        static_cast<std::uint64_t>(base()) + L::kSlotCount -
        std::min<std::uint64_t>(lastNumber, base() + std::uint64_t{L::kSlotCount});
    const std::uint64_t end = holdsDocument(last) ? last.dataOffset() + last.dataLength()
                                                  : static_cast<std::uint64_t>(L::kDataAt);
    const std::uint64_t growth = end < kMaxFileBytes ? kMaxFileBytes - end : 0;
    units = static_cast<std::uint32_t>(std::min<std::uint64_t>(units, slotsLeft));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(units, growth / kUnitBytes));
}

void SdArchive::restoreShiftState() {
    ArchiveState state;
    const bool readable = readState(state);
    if (readable) {
        const DocDescriptor opened = state.descriptor(Slot::LastShiftOpen);
        if (opened.shift() != 0) {
            FrStatus::setShiftNumber(opened.shift());
            FrStatus::setShiftOpenNumber(opened.number());
            FrStatus::setShiftOpenTime(opened.dateTime());
            const DocDescriptor closed = state.descriptor(Slot::LastShiftClose);
            const bool open = closed.shift() < opened.shift();
            FrStatus::setFlags(FrStatus::kShiftOpen, open);
            if (open) {
                FrStatus::setShiftCloseTime(0);
                FrStatus::setShiftLastNumber(state.descriptor(Slot::LastDocument).number());
            } else {
                FrStatus::setShiftLastNumber(closed.number());
                FrStatus::setShiftCloseTime(closed.dateTime());
            }
            const CounterBlock shift = state.shiftBlock();
            FrStatus::setReceiptCounter(static_cast<std::uint16_t>(shift.receiptCount() & 0xFFFF));
            FrStatus::setCashInDrawer(static_cast<std::uint64_t>(shift.cashBalance()));
        } else {
            DocDescriptor closed;
            if (InternalStorage::lastShiftCloseDescriptor(closed) && closed.shift() != 0) {
                FrStatus::setShiftNumber(closed.shift());
                FrStatus::setShiftOpenNumber(closed.number());
                FrStatus::setShiftOpenTime(closed.dateTime());
                FrStatus::setShiftLastNumber(closed.number());
                FrStatus::setShiftCloseTime(closed.dateTime());
                FrStatus::setFlags(FrStatus::kShiftOpen, false);
                FrStatus::setReceiptCounter(0);
                FrStatus::setCashInDrawer(
                    static_cast<std::uint64_t>(state.registrationBlock().cashBalance()));
            }
        }
    }
    // An archive closed before any shift keeps its flag too.
    DocDescriptor last;
    if (readable) {
        last = state.descriptor(Slot::LastDocument);
        FrStatus::setFlags(FrStatus::kArchiveClosed, last.type() == DocDescriptor::kArchiveClose);
    }
}

// ---------------------------------------------------------------- loading

Status SdArchive::fill(BaseWorkDocument& document, const DocDescriptor& descriptor) {
    document.setNumber(descriptor.number());
    document.setShift(descriptor.shift());
    document.setRegistrationNumber(descriptor.registrationNumber());
    document.setDateTime(descriptor.dateTime());
    document.setFiscalSign(descriptor.fiscalSign());
    const std::size_t length = descriptor.dataLength();
    if (length < 1 || descriptor.dataOffset() < static_cast<std::uint64_t>(L::kDataAt) ||
        descriptor.dataOffset() > kMaxFileBytes) {
        return StatusCode::kArchiveFault;
    }
    Bytes data(length);
    if (!file_.readAt(static_cast<std::int64_t>(descriptor.dataOffset()), data.data(), length)) {
        return StatusCode::kArchiveFault;
    }
    std::size_t at = 1;
    while (at + 4 <= length) {
        const tag::Number tag = le::get16(data.data() + at);
        const std::size_t valueLength = le::get16(data.data() + at + 2);
        at += 4;
        if (valueLength > length - at) {
            return StatusCode::kArchiveFault;
        }
        document.setStoredTag(
            TagRecord(tag, Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + valueLength))));
        at += valueLength;
    }
    // A tail that is no whole record is no document the register wrote.
    return at == length ? StatusCode::kOk : StatusCode::kArchiveFault;
}

Status SdArchive::loadDocument(std::uint32_t number, std::shared_ptr<BaseWorkDocument>& out) {
    ArchiveState state;
    if (!readState(state)) {
        return StatusCode::kArchiveFault;
    }
    const DocDescriptor last = state.descriptor(Slot::LastDocument);
    if (last.number() < number) {
        return StatusCode::kNotFound;
    }
    const DocDescriptor lastRegistration = state.descriptor(Slot::LastRegistration);
    const std::uint32_t first = base();
    if (!L::hasSlot(first, number)) {
        return StatusCode::kArchiveFault;
    }
    DocDescriptor descriptor = last;
    if (number != last.number() && !readDescriptor(number, descriptor)) {
        return StatusCode::kArchiveFault;
    }
    Cashier cashier;
    cashier.number = descriptor.cashier();
    EepromDataHolder& holder = EepromDataHolder::instance();
    const ModelData model = holder.modelData();

    if (descriptor.registrationNumber() == lastRegistration.number()) {
        const RegData reg = holder.regData();
        std::shared_ptr<BaseWorkDocument> document =
            createDocument(descriptor.type(), &model, &reg, &cashier);
        if (document == nullptr || fill(*document, descriptor) != StatusCode::kOk) {
            return StatusCode::kArchiveFault;
        }
        out = document;
        return StatusCode::kOk;
    }

    // A document of an earlier registration prints with the registration
    // data in force when it was made.
    const std::uint32_t registrationNumber = descriptor.registrationNumber();
    DocDescriptor registrationDescriptor;
    if (registrationNumber == 0 || registrationNumber > number ||
        !L::hasSlot(first, registrationNumber) ||
        !readDescriptor(registrationNumber, registrationDescriptor) ||
        registrationDescriptor.type() != DocDescriptor::kRegistration) {
        return StatusCode::kArchiveFault;
    }
    const RegData empty;
    Cashier registrationCashier;
    registrationCashier.number = registrationDescriptor.cashier();
    std::shared_ptr<BaseWorkDocument> registration =
        createDocument(DocDescriptor::kRegistration, &model, &empty, &registrationCashier);
    if (registration == nullptr || fill(*registration, registrationDescriptor) != StatusCode::kOk) {
        return StatusCode::kArchiveFault;
    }
    if (registrationNumber == number) {
        out = registration;
        return StatusCode::kOk;
    }
    const RegData reg = registration->regData();
    std::shared_ptr<BaseWorkDocument> document =
        createDocument(descriptor.type(), &model, &reg, &cashier);
    if (document == nullptr || fill(*document, descriptor) != StatusCode::kOk) {
        return StatusCode::kArchiveFault;
    }
    out = document;
    return StatusCode::kOk;
}
