#include "codec/crc.h"
#include "platform/board.h"
#include "platform/localtime.h"
#include "platform/logline.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "stores/sdarchiveio.h"

#include <algorithm>
#include <ctime>

// Creating, accepting and opening the archive, and its state region: the
// state, the intent record that guards a store until its commit, and the
// base of the numbering.

namespace {

using platform::BoardFile;
using sdarchiveio::readU32;
using sdarchiveio::writeRecord;
using sdarchiveio::writeU32;
namespace L = ArchiveLayout;

// Where a new archive is made before it gets its name: a cut in the middle
// of the creation must never leave a file that passes for an archive.
constexpr const char* kCreatingSuffix = ".NEW";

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

    const std::tm local = platform::LocalTime::of(seconds).value_or(std::tm{});
    const std::uint32_t year = static_cast<std::uint32_t>(local.tm_year + 1900 - 2000) & 0x7F;
    const std::uint32_t month = static_cast<std::uint32_t>(local.tm_mon + 1) & 0x0F;
    const std::uint32_t day = static_cast<std::uint32_t>(local.tm_mday) & 0x1F;
    return (year << 25) | (month << 21) | (day << 16) | crc;
}

// Whether each of the four bytes at is the intent magic's own byte or zero,
// as the commit's write leaves them wherever it reached.
bool isMagicOrZeroed(const std::uint8_t* at) {
    std::uint8_t magic[4];
    le::put32(magic, L::kIntentMagic);
    for (std::size_t i = 0; i < sizeof magic; ++i) {
        if (at[i] != magic[i] && at[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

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
    // The commit zeroes the magic in one write of its own. A magic of which
    // only some bytes are zero is that write torn: the store answered that
    // it failed, so the record still stands when its check value holds with
    // the magic put back. A magic zeroed whole is a commit, whatever the
    // clear of the rest left behind.
    const bool committedMagic = le::get32(intent.data()) == 0;
    const bool magicLeft = isMagicOrZeroed(intent.data());
    le::put32(intent.data(), L::kIntentMagic);
    const std::size_t crcAt = L::kIntentSize - 4;
    if (committedMagic || !magicLeft ||
        Crc32::of(intent.data(), crcAt) != le::get32(intent.data() + crcAt)) {
        // Torn while it was written, or committed: the state it protects was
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
    // A card put back from an earlier day would issue its numbers again:
    // the register's own records tell the last report it issued.
    std::uint32_t base = 0;
    if (!readU32(file, L::kBaseAt, base)) {
        return false;
    }
    const DocDescriptor lastOnCard = state->descriptor(ArchiveState::Slot::LastDocument);
    const std::uint32_t cardLast =
        sdarchiveio::holdsDocument(lastOnCard) ? lastOnCard.number() : base;
    const std::uint32_t kept = InternalStorage::lastDocumentNumber();
    if (cardLast < kept) {
        platform::logLine("SD CARD OLDER THAN THE REGISTER'S RECORDS: LAST DOCUMENT " +
                          std::to_string(cardLast) + ", DOCUMENT " + std::to_string(kept) +
                          " MISSING");
        FrStatus::setFlags(FrStatus::kArchiveUsable, false);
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
    return file_.writeAt(L::kStateAt, state.bytes().data(), state.bytes().size()) &&
           file_.syncData();
}

bool SdArchive::writeIntent(std::uint32_t number, const ArchiveState& old) {
    Bytes intent;
    intent.reserve(L::kIntentSize);
    le::append32(intent, L::kIntentMagic);
    le::append32(intent, number);
    intent.insert(intent.end(), old.bytes().begin(), old.bytes().end());
    le::append32(intent, Crc32::of(intent));
    // On the disk before any byte of the state it protects is written.
    if (!file_.writeAt(L::kIntentAt, intent.data(), intent.size()) || !file_.syncData()) {
        return false;
    }
    intentDirty_ = false;
    return true;
}

bool SdArchive::clearIntent() {
    // One write of the magic is the commit: the record stands until all four
    // of its bytes are zero, and nothing else of it counts once they are.
    const std::uint8_t zeroMagic[4] = {};
    if (!file_.writeAt(L::kIntentAt, zeroMagic, sizeof zeroMagic) || !file_.syncData()) {
        return false;
    }
    // What the rest still holds protects nothing; it is zeroed before the
    // next store writes its record.
    const Bytes zeros(L::kIntentSize - sizeof zeroMagic, 0);
    intentDirty_ = !file_.writeAt(L::kIntentAt + static_cast<std::int64_t>(sizeof zeroMagic),
                                  zeros.data(), zeros.size());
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
