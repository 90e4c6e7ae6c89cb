#include "stores/sdarchive.h"

#include "bookkeeping/counters.h"
#include "codec/crc.h"
#include "codec/statuscode.h"
#include "documents/archiveclosedoc.h"
#include "documents/cashctrldocument.h"
#include "documents/closecycledoc.h"
#include "documents/cycleopendocument.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "platform/board.h"
#include "platform/logline.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"

#include <ctime>
#include <filesystem>

namespace {

using platform::BoardFile;
using Slot = ArchiveState::Slot;
namespace L = ArchiveLayout;

constexpr std::uint64_t kUnitBytes = 32768;
constexpr std::uint32_t kMaxFreeUnits = 250000;
// FAT32 keeps a file's size in 32 bits.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;
// Where a new archive is made before it gets its name: a cut in the middle
// of the creation must never leave a file that passes for an archive.
constexpr const char* kCreatingSuffix = ".NEW";

bool readU32(BoardFile& file, std::int64_t at, std::uint32_t& out) {
    std::uint8_t bytes[4];
    if (!file.readAt(at, bytes, sizeof bytes)) {
        return false;
    }
    out = le::get32(bytes);
    return true;
}

bool writeU32(BoardFile& file, std::int64_t at, std::uint32_t value) {
    std::uint8_t bytes[4];
    le::put32(bytes, value);
    return file.writeAt(at, bytes, sizeof bytes);
}

template <typename Record>
bool writeRecord(BoardFile& file, std::int64_t at, const Record& record) {
    return file.writeAt(at, record.bytes().data(), record.bytes().size());
}

std::uint32_t unitsOf(std::uint64_t bytes) {
    const std::uint64_t units = bytes / 10 * 8 / kUnitBytes;
    return units > kMaxFreeUnits ? kMaxFreeUnits : static_cast<std::uint32_t>(units);
}

// The identity of a new archive: the local date in the top bits, and a CRC
// over the time, a pseudo-random number drawn from it and the device key.
std::uint32_t makeArchiveId() {
    const std::int64_t now = platform::board().nowSeconds();
    const std::uint32_t seconds = static_cast<std::uint32_t>(now);
    platform::board().seedPseudoRandom(seconds);
    const std::uint32_t drawn = static_cast<std::uint32_t>(platform::board().pseudoRandom());
    Bytes buffer;
    le::append32(buffer, seconds);
    le::append32(buffer, drawn);
    const Bytes key = EepromDataHolder::instance().deviceKey();
    buffer.insert(buffer.end(), key.begin(), key.end());
    const std::uint16_t crc = Crc16::of(buffer);

    const time_t t = static_cast<time_t>(now);
    std::tm local{};
    localtime_r(&t, &local);
    const std::uint32_t year = static_cast<std::uint32_t>(local.tm_year + 1900 - 2000) & 0x7F;
    const std::uint32_t month = static_cast<std::uint32_t>(local.tm_mon + 1) & 0x0F;
    const std::uint32_t day = static_cast<std::uint32_t>(local.tm_mday) & 0x1F;
    return (year << 25) | (month << 21) | (day << 16) | crc;
}

// Whether the descriptor in the last document slot names a document.
bool holdsDocument(const DocDescriptor& d) {
    return d.number() != 0 || d.dataLength() != 0 || d.shift() != 0 || d.dataOffset() != 0;
}

}  // namespace

// ---------------------------------------------------------------- the card

namespace SdCard {

bool mountSdCard() {
    platform::Board& board = platform::board();
    if (!board.cardInserted()) {
        platform::logLine("NO SD CARD");
        return false;
    }
    const std::string mountPoint = board.path(platform::kCardMountPath);
    std::error_code error;
    if (!std::filesystem::is_directory(mountPoint, error)) {
        std::filesystem::create_directories(mountPoint, error);
        if (!std::filesystem::is_directory(mountPoint, error)) {
            platform::logLine("NO MOUNT POINT");
            return false;
        }
    }
    if (board.cardMounted()) {
        return true;
    }
    static_cast<void>(board.mountCard());
    if (!board.cardMounted()) {
        platform::logLine("SD CARD MOUNT ERROR");
        return false;
    }
    return true;
}

std::string archivePath() {
    if (!platform::board().cardMounted()) {
        return {};
    }
    return std::string(platform::kCardMountPath) + kArchiveName;
}

std::uint32_t freeSpaceUnits() {
    if (!platform::board().cardMounted()) {
        return 0;
    }
    const std::optional<std::uint64_t> available = platform::board().cardAvailableBytes();
    return available ? unitsOf(*available) : 0;
}

}  // namespace SdCard

// ---------------------------------------------------------------- the archive

SdArchive::SdArchive(std::string boardPath) : boardPath_(std::move(boardPath)) {}

std::optional<SdArchive::CommittedState> SdArchive::readCommittedState(BoardFile& file) {
    CommittedState committed;
    if (!file.readAt(L::kStateAt, committed.state.mutableBytes().data(), L::kStateSize)) {
        return std::nullopt;
    }
    Bytes intent(L::kIntentSize);
    if (!file.readAt(L::kIntentAt, intent.data(), intent.size())) {
        return std::nullopt;
    }
    if (std::all_of(intent.begin(), intent.end(), [](std::uint8_t b) { return b == 0; })) {
        return committed;
    }
    const std::size_t crcAt = L::kIntentSize - 4;
    if (le::get32(intent.data()) != L::kIntentMagic ||
        Crc32::of(intent.data(), crcAt) != le::get32(intent.data() + crcAt)) {
        // Torn while it was written or cleared: the state it protects was
        // not touched yet, or the store had committed.
        committed.torn = true;
        return committed;
    }
    std::copy(intent.begin() + 8, intent.begin() + 8 + static_cast<std::ptrdiff_t>(L::kStateSize),
              committed.state.mutableBytes().begin());
    committed.pending = true;
    return committed;
}

bool SdArchive::create() {
    const std::string creating = boardPath_ + kCreatingSuffix;
    // On FAT a rename cut short can leave both names on the same clusters;
    // the left-over is removed only while the archive itself is missing.
    if (BoardFile::exists(creating) && !BoardFile::remove(creating)) {
        return false;
    }
    CounterBlock registrationBlock;
    CounterSummary archiveBlock;
    std::uint32_t base = 0;
    if (InternalStorage::storageExists()) {
        base = InternalStorage::lastDocumentNumber();
        if (!InternalStorage::sumSinceLastReset(registrationBlock) ||
            !InternalStorage::sumSinceArchiveClose(archiveBlock)) {
            return false;
        }
    }
    // The shift block carries the drawer too: the shift status takes the
    // cash from it as soon as the first shift is open on the new card.
    CounterBlock shiftBlock;
    shiftBlock.setCashBalance(registrationBlock.cashBalance());

    BoardFile file = BoardFile::open(creating, BoardFile::Mode::Create);
    if (!file.isOpen()) {
        return false;
    }
    const bool written =
        file.truncate(L::kFixedRegionSize) && writeU32(file, L::kMagicAt, L::kMagic) &&
        writeU32(file, L::kArchiveIdAt, makeArchiveId()) &&
        writeRecord(file, L::kStateAt + ArchiveState::kShiftBlockAt, shiftBlock) &&
        writeRecord(file, L::kStateAt + ArchiveState::kRegistrationBlockAt, registrationBlock) &&
        writeRecord(file, L::kStateAt + ArchiveState::kArchiveBlockAt, archiveBlock) &&
        writeU32(file, L::kBaseAt, base) && writeU32(file, L::kClosingMagicAt, L::kMagic) &&
        file.size() == std::optional<std::int64_t>(L::kFixedRegionSize) && file.sync();
    if (!file.close() || !written) {
        static_cast<void>(BoardFile::remove(creating));
        return false;
    }
    return BoardFile::rename(creating, boardPath_);
}

bool SdArchive::openOrCreate() {
    if (!BoardFile::exists(boardPath_)) {
        // A storage that is being rebuilt from some card must not seed a new
        // archive with its partial totals.
        if (InternalStorage::lockExists()) {
            return false;
        }
        return create();
    }
    BoardFile file = BoardFile::open(boardPath_, BoardFile::Mode::Read);
    std::uint32_t magic = 0;
    std::uint32_t closingMagic = 0;
    std::uint32_t archiveId = 0;
    if (!file.isOpen() || !readU32(file, L::kMagicAt, magic) ||
        !readU32(file, L::kClosingMagicAt, closingMagic) || magic != L::kMagic ||
        closingMagic != L::kMagic) {
        return false;
    }
    if (!readU32(file, L::kArchiveIdAt, archiveId) || archiveId == 0) {
        return false;
    }
    const std::optional<CommittedState> committed = readCommittedState(file);
    if (!committed) {
        return false;
    }
    const ArchiveState* state = &committed->state;
    EepromDataHolder& holder = EepromDataHolder::instance();
    const ModelData model = state->modelData();
    if (!model.equals(holder.modelData()) && model.isValid()) {
        FrStatus::setFlags(FrStatus::kForeignArchive, true);
        return false;
    }
    // A power cut between a registration's commit and its EEPROM write
    // leaves the archive one registration ahead: the EEPROM catches up.
    const RegData archived = state->regData();
    const RegData current = holder.regData();
    if (!archived.equals(current) &&
        archived.verifyCheck(holder.modelData().serialNumber(), holder.deviceKey()) &&
        (!current.isValid() || archived.regDateTime() >= current.regDateTime())) {
        if (!EepromStore::writeRegData(archived)) {
            FrStatus::setFlags(FrStatus::kEepromFault, true);
        }
        holder.setRegData(archived);
    }
    const RegData held = holder.regData();
    if (!archived.equals(held) && archived.isValid()) {
        FrStatus::setFlags(FrStatus::kArchiveUsable, false);
        return false;
    }
    FrStatus::setFlags(FrStatus::kRegistered, archived.equals(held));
    return true;
}

bool SdArchive::open() {
    if (file_.isOpen()) {
        return true;
    }
    BoardFile file = BoardFile::open(boardPath_, BoardFile::Mode::Update);
    if (!file.isOpen()) {
        return false;
    }
    const std::optional<CommittedState> committed = readCommittedState(file);
    if (!committed) {
        return false;
    }
    file_ = std::move(file);
    base_.reset();
    intentDirty_ = committed->torn;
    // A store cut off before its commit is undone before anything else
    // touches the file.
    if (committed->pending && (!writeState(committed->state) || !clearIntent())) {
        close();
        return false;
    }
    // Torn bytes protect nothing: the state is whole either way.
    if (intentDirty_) {
        static_cast<void>(clearIntent());
    }
    return true;
}

void SdArchive::close() {
    static_cast<void>(file_.close());
    file_ = BoardFile();
    base_.reset();
}

bool SdArchive::writeState(const ArchiveState& state) {
    return file_.writeAt(L::kStateAt, state.bytes().data(), state.bytes().size());
}

bool SdArchive::writeIntent(std::uint32_t number, const ArchiveState& old) {
    Bytes intent;
    intent.reserve(L::kIntentSize);
    le::append32(intent, L::kIntentMagic);
    le::append32(intent, number);
    intent.insert(intent.end(), old.bytes().begin(), old.bytes().end());
    le::append32(intent, Crc32::of(intent));
    return file_.writeAt(L::kIntentAt, intent.data(), intent.size());
}

bool SdArchive::clearIntent() {
    const Bytes zeros(L::kIntentSize, 0);
    if (!file_.writeAt(L::kIntentAt, zeros.data(), zeros.size())) {
        return false;
    }
    intentDirty_ = false;
    return true;
}

bool SdArchive::readState(ArchiveState& out) {
    if (!open()) {
        return false;
    }
    return file_.readAt(L::kStateAt, out.mutableBytes().data(), L::kStateSize);
}

std::uint32_t SdArchive::base() {
    if (!base_ && open()) {
        std::uint32_t value = 0;
        if (readU32(file_, L::kBaseAt, value)) {
            base_ = value;
        }
    }
    return base_.value_or(0);
}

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
    out = (state.*block)();
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        out.setKind(entry, static_cast<std::uint8_t>(entry));
    }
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

// ---------------------------------------------------------------- storing

namespace {

// The counter block that an internal storage record of this report keeps.
std::optional<CounterBlock> storageBlockOf(const BaseWorkDocument& document) {
    if (const auto* registration = dynamic_cast<const FiscalizationDocument*>(&document)) {
        if (const CounterBlock* previous = registration->previousTotals()) {
            return *previous;
        }
        return std::nullopt;
    }
    if (const auto* shiftClose = dynamic_cast<const CloseCycleDoc*>(&document)) {
        if (const CounterBlock* totals = shiftClose->shiftTotals()) {
            return *totals;
        }
        return std::nullopt;
    }
    if (const auto* archiveClose = dynamic_cast<const ArchiveCloseDoc*>(&document)) {
        if (const CounterBlock* totals = archiveClose->sinceRegistration()) {
            return *totals;
        }
    }
    return std::nullopt;
}

bool keptInInternalStorage(std::uint8_t type) {
    return type == DocDescriptor::kRegistration || type == DocDescriptor::kShiftClose ||
           type == DocDescriptor::kArchiveClose;
}

// What the document adds to the totals, applied to the new state.
void applyToState(BaseWorkDocument& document, const DocDescriptor& descriptor,
                  ArchiveState& state) {
    switch (descriptor.type()) {
        case DocDescriptor::kRegistration: {
            state.setDescriptor(Slot::LastRegistration, descriptor);
            state.setModelData(document.modelData());
            state.setRegData(document.regData());
            const std::uint8_t count = state.registrationCount();
            if (count < L::kMaxRegistrations) {
                state.setRegistrationNumber(count, descriptor.number());
                state.setRegistrationCount(static_cast<std::uint8_t>(count + 1));
            }
            CounterBlock block = state.registrationBlock();
            counters::resetBlock(block, 0);
            state.setRegistrationBlock(block);
            break;
        }
        case DocDescriptor::kShiftOpen: {
            state.setDescriptor(Slot::LastShiftOpen, descriptor);
            CounterBlock shift = state.shiftBlock();
            counters::resetBlock(shift, descriptor.shift());
            state.setShiftBlock(shift);
            CounterBlock registration = state.registrationBlock();
            registration.setHead(static_cast<std::uint16_t>(registration.head() + 1));
            state.setRegistrationBlock(registration);
            CounterSummary archive = state.archiveBlock();
            archive.setHead(descriptor.shift());
            state.setArchiveBlock(archive);
            for (std::size_t kind = 0; kind < OperationKind::kCount; ++kind) {
                state.setSectionTotals(kind, SectionTotals());
            }
            break;
        }
        case DocDescriptor::kShiftClose:
            state.setDescriptor(Slot::LastShiftClose, descriptor);
            break;
        case DocDescriptor::kCashIn:
        case DocDescriptor::kCashOut: {
            const auto& cash = static_cast<const CashCtrlDocument&>(document);
            const counters::CashDirection direction =
                cash.isCashIn() ? counters::CashDirection::In : counters::CashDirection::Out;
            CounterBlock shift = state.shiftBlock();
            const std::int64_t applied =
                counters::addCashToBlock(shift, direction, cash.cashAmount().mantissa());
            state.setShiftBlock(shift);
            CounterBlock registration = state.registrationBlock();
            const std::int64_t appliedAgain =
                counters::addCashToBlock(registration, direction, applied);
            state.setRegistrationBlock(registration);
            CounterSummary archive = state.archiveBlock();
            counters::addCashToSummary(archive, direction, appliedAgain);
            state.setArchiveBlock(archive);
            break;
        }
        case DocDescriptor::kReceipt: {
            const auto& receipt = static_cast<const ReceiptDoc&>(document);
            const counters::ReceiptCounts counts = receipt.counts();
            CounterBlock shift = state.shiftBlock();
            counters::addToCounterBlock(shift, counts);
            state.setShiftBlock(shift);
            CounterBlock registration = state.registrationBlock();
            counters::addToCounterBlock(registration, counts);
            state.setRegistrationBlock(registration);
            CounterSummary archive = state.archiveBlock();
            counters::addToCounterSummary(archive, counts);
            state.setArchiveBlock(archive);
            if (counters::hasEntry(counts.kind)) {
                SectionTotals totals = state.sectionTotals(counts.kind);
                counters::addToSectionTotals(totals, counts);
                state.setSectionTotals(counts.kind, totals);
            }
            break;
        }
        default:
            break;
    }
    state.setDescriptor(Slot::LastDocument, descriptor);
}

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

std::int32_t SdArchive::storeDocument(const std::shared_ptr<BaseWorkDocument>& document) {
    if (document == nullptr || !hasClassOfType(*document) || !document->canOpen()) {
        return StatusCode::kDocumentNotCreated;
    }
    ArchiveState old;
    if (!open() || !readState(old)) {
        return StatusCode::kArchiveFault;
    }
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
    const std::uint8_t type = document->typeByte();
    const std::uint32_t registrationNumber = type == DocDescriptor::kRegistration
                                                 ? number
                                                 : old.descriptor(Slot::LastRegistration).number();

    // The counters that the report carries are the ones before it counts.
    if (auto* shiftClose = dynamic_cast<CloseCycleDoc*>(document.get())) {
        shiftClose->setShiftTotals(old.shiftBlock());
    } else if (auto* archiveClose = dynamic_cast<ArchiveCloseDoc*>(document.get())) {
        archiveClose->setArchiveTotals(old.archiveBlock());
        archiveClose->setSinceRegistration(old.registrationBlock());
    } else if (auto* registration = dynamic_cast<FiscalizationDocument*>(document.get())) {
        if (number >= 2) {
            registration->setPreviousTotals(old.registrationBlock());
        }
    }

    std::shared_ptr<DocDescriptor> descriptor;
    Bytes data;
    const Bytes deviceKey = EepromDataHolder::instance().deviceKey();
    if (!document->seal(descriptor, data, number, registrationNumber, deviceKey, dataOffset)) {
        return document->toStored().size() > document->maxStoredSize()
                   ? StatusCode::kDocumentTooLarge
                   : StatusCode::kNotSerialisable;
    }
    // A receipt's head, which seal made and signed, is its first segment;
    // its tax rates, sections and items follow it, and the descriptor gives
    // the length of them all, so that the receipt reads back whole.
    if (auto* receipt = dynamic_cast<ReceiptDoc*>(document.get())) {
        data = receipt->storedSegments();
        if (data.size() > L::kMaxReceiptBytes) {
            return StatusCode::kDocumentTooLarge;
        }
        descriptor->setDataLength(static_cast<std::uint16_t>(data.size()));
        descriptor->setDescriptorCrc(descriptor->computeDescriptorCrc());
    }
    if (data.empty() || dataOffset + data.size() > kMaxFileBytes) {
        return StatusCode::kArchiveFault;
    }

    ArchiveState next = old;
    applyToState(*document, *descriptor, next);

    // A torn intent record of an earlier failure must not stand beside the
    // new one.
    if (intentDirty_ && !clearIntent()) {
        return StatusCode::kArchiveFault;
    }
    // The data and the descriptor go beyond the last document, where no
    // reader looks until the last document slot names them.
    if (!file_.writeAt(static_cast<std::int64_t>(dataOffset), data.data(), data.size()) ||
        !file_.writeAt(L::slotOffset(first, number), descriptor->bytes().data(),
                       DocDescriptor::kSize)) {
        return StatusCode::kArchiveFault;
    }
    if (!writeIntent(number, old)) {
        rollBack(number, old, false);
        return StatusCode::kArchiveFault;
    }
    // Everything but the last document slot, then that slot: until it names
    // the new document, a reader that finds no intent record sees the old
    // numbering.
    const std::size_t lastSlotAt = ArchiveState::slotAt(Slot::LastDocument);
    const std::size_t afterLastSlot = lastSlotAt + DocDescriptor::kSize;
    const std::uint8_t* image = next.bytes().data();
    if (!file_.writeAt(L::kStateAt, image, lastSlotAt) ||
        !file_.writeAt(L::kStateAt + static_cast<std::int64_t>(afterLastSlot),
                       image + afterLastSlot, L::kStateSize - afterLastSlot) ||
        !file_.writeAt(L::kStateAt + static_cast<std::int64_t>(lastSlotAt), image + lastSlotAt,
                       DocDescriptor::kSize)) {
        rollBack(number, old, false);
        return StatusCode::kArchiveFault;
    }
    if (!clearIntent()) {
        rollBack(number, old, true);
        return StatusCode::kArchiveFault;
    }

    // Committed: what follows repairs itself at the next start when it
    // fails, and does not change the answer.
    if (type == DocDescriptor::kRegistration) {
        EepromDataHolder& holder = EepromDataHolder::instance();
        if (!EepromStore::writeRegData(document->regData())) {
            FrStatus::setFlags(FrStatus::kEepromFault, true);
        }
        holder.setRegData(document->regData());
    }
    if (keptInInternalStorage(type)) {
        appendToInternalStorage(*descriptor, storageBlockOf(*document));
    }
    return StatusCode::kOk;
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

void SdArchive::appendToInternalStorage(const DocDescriptor& descriptor,
                                        const std::optional<CounterBlock>& block) {
    if (storageBehind_) {
        storageBehind_ = !catchUpInternalStorage();
        return;
    }
    storageBehind_ = !InternalStorage::appendRecord(descriptor, block);
}

bool SdArchive::catchUpInternalStorage() {
    const LastDocument last = lastDocument();
    DocDescriptor stored;
    std::uint32_t from = base() + 1;
    if (InternalStorage::lastDescriptor(stored) && stored.number() + 1 > from) {
        from = stored.number() + 1;
    }
    return appendReports(from, last.number);
}

bool SdArchive::appendReports(std::uint32_t first, std::uint32_t last) {
    // The slots are read a few thousand at a time: a rebuild walks every
    // descriptor of the card, and most of them are receipts it passes over.
    constexpr std::uint32_t kSlotsPerRead = 2048;
    const std::uint32_t firstNumber = base();
    if (first == 0 || first > last) {
        return true;
    }
    if (!base_ || !L::hasSlot(firstNumber, first) || !L::hasSlot(firstNumber, last)) {
        return false;
    }
    Bytes chunk;
    for (std::uint32_t from = first; from <= last;) {
        const std::uint32_t count = std::min(kSlotsPerRead, last - from + 1);
        chunk.resize(static_cast<std::size_t>(count) * DocDescriptor::kSize);
        if (!file_.readAt(L::slotOffset(firstNumber, from), chunk.data(), chunk.size())) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            DocDescriptor descriptor;
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(i * DocDescriptor::kSize),
                        DocDescriptor::kSize, descriptor.mutableBytes().begin());
            if (!keptInInternalStorage(descriptor.type())) {
                continue;
            }
            std::shared_ptr<BaseWorkDocument> document;
            if (loadDocument(from + i, document) != StatusCode::kOk ||
                !InternalStorage::appendRecord(descriptor, storageBlockOf(*document))) {
                return false;
            }
        }
        from += count;
    }
    return true;
}

bool SdArchive::rebuildInternalStorage() {
    if (InternalStorage::lockExists()) {
        static_cast<void>(InternalStorage::removeStorage());
    }
    if (InternalStorage::storageExists()) {
        return InternalStorage::removeLock();
    }
    if (!InternalStorage::createLock()) {
        return false;
    }
    ArchiveState state;
    const std::uint32_t lastNumber =
        readState(state) ? state.descriptor(Slot::LastDocument).number() : 0;
    if (!appendReports(base() + 1, lastNumber)) {
        return false;
    }
    return InternalStorage::removeLock();
}

// ---------------------------------------------------------------- loading

std::int32_t SdArchive::fill(BaseWorkDocument& document, const DocDescriptor& descriptor) {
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

std::int32_t SdArchive::loadDocument(std::uint32_t number, std::shared_ptr<BaseWorkDocument>& out) {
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
