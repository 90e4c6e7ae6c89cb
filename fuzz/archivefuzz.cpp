// Arbitrary archive files, opened by the firmware's archive (acceptance,
// opening with a pending store rolled back, restoreShiftState, loadDocument
// of every document, the internal storage's rebuild) and by fr_archive
// (verify, and each document read back for show). Nothing may crash, read
// outside the file or hang.
//
// The input is laid onto a sparse archive file, so that a few kilobytes
// reach every part a reader looks at: a flag byte and the archive's
// identity and base; the state (the last-of-kind slots, the registration
// copies, the totals); an intent record (none, one that verifies over the
// input's old state, or raw bytes); the first eight descriptor slots; and
// the data area. The last document number is brought within those eight
// slots so that every run stays short: the full archive is the
// benchmark's.

#include "codec/crc.h"
#include "documents/baseworkdocument.h"
#include "records/archivelayout.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"
#include "tools/frarchive/documentsource.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/verifier.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/archiveboard.h"

namespace {

namespace L = ArchiveLayout;
using Slot = ArchiveState::Slot;

constexpr std::uint32_t kSlots = 8;
constexpr std::size_t kMaxDataBytes = 1 << 16;

// Takes bytes off the front of the input; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    Bytes take(std::size_t count) {
        Bytes out(count, 0);
        const std::size_t n = std::min(count, size_ - at_);
        std::copy_n(data_ + at_, n, out.begin());
        at_ += n;
        return out;
    }
    std::uint32_t u32() { return le::get32(take(4).data()); }
    std::uint8_t byte() { return take(1)[0]; }
    Bytes rest(std::size_t limit) { return take(std::min(limit, size_ - at_)); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Board {
    testing_support::ArchiveBoard board;
    Bytes eeprom;
    Bytes key;
    Board() {
        SdCard::mountSdCard();
        eeprom = board.readFile(testing_support::ArchiveBoard::kEepromFile);
        key = EepromDataHolder::instance().deviceKey();
    }
};

Board& board() {
    static Board made;
    return made;
}

void put32(std::fstream& file, std::int64_t at, std::uint32_t value) {
    std::uint8_t bytes[4];
    le::put32(bytes, value);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(bytes), 4);
}

void put(std::fstream& file, std::int64_t at, const Bytes& bytes) {
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Lays the input onto the archive file; gives its path.
std::string writeArchive(Input& input) {
    const std::string path = board().board.archivePath();
    const std::uint8_t flags = input.byte();
    const std::uint32_t archiveId = input.u32();
    const std::uint32_t base = input.u32();
    ArchiveState::Image image{};
    const Bytes stateBytes = input.take(L::kStateSize);
    std::copy(stateBytes.begin(), stateBytes.end(), image.begin());
    ArchiveState state(image);
    DocDescriptor last = state.descriptor(Slot::LastDocument);
    last.setNumber(static_cast<std::uint32_t>(std::uint64_t{base} + last.number() % (kSlots + 1)));
    state.setDescriptor(Slot::LastDocument, last);
    const std::uint8_t intentKind = input.byte();
    const std::uint32_t pendingNumber = input.u32();
    const Bytes oldLast = input.take(DocDescriptor::kSize);
    const Bytes slots = input.take(kSlots * DocDescriptor::kSize);
    const Bytes data = input.rest(kMaxDataBytes);

    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(L::kDataAt) + data.size());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const bool magics = (flags & 1) == 0;
    put32(file, L::kMagicAt, magics ? L::kMagic : archiveId);
    put32(file, L::kClosingMagicAt, (flags & 2) == 0 ? L::kMagic : base);
    put32(file, L::kArchiveIdAt, archiveId);
    put32(file, L::kBaseAt, base);
    put(file, L::kStateAt, Bytes(state.bytes().begin(), state.bytes().end()));
    put(file, L::kSlotsAt, slots);
    put(file, L::kDataAt, data);
    if (intentKind % 3 == 1) {
        // A store cut off before its commit: the old state differs from the
        // new in its last document slot.
        ArchiveState old = state;
        DocDescriptor previous;
        std::copy(oldLast.begin(), oldLast.end(), previous.mutableBytes().begin());
        previous.setNumber(
            static_cast<std::uint32_t>(std::uint64_t{base} + previous.number() % (kSlots + 1)));
        old.setDescriptor(Slot::LastDocument, previous);
        Bytes intent;
        le::append32(intent, L::kIntentMagic);
        le::append32(intent, pendingNumber);
        intent.insert(intent.end(), old.bytes().begin(), old.bytes().end());
        le::append32(intent, Crc32::of(intent));
        put(file, L::kIntentAt, intent);
    } else if (intentKind % 3 == 2) {
        put(file, L::kIntentAt, oldLast);
    }
    return path;
}

void firmwareReads() {
    FrStatus::resetStatus();
    board().board.writeFile(testing_support::ArchiveBoard::kEepromFile, board().eeprom);
    EepromDataHolder::instance().reset();
    EepromStore::loadAtStartup();
    std::filesystem::remove(board().board.path(InternalStorage::kStoragePath));
    std::filesystem::remove(board().board.path(InternalStorage::kLockPath));

    SdArchive archive(testing_support::ArchiveBoard::kArchiveFile);
    if (!archive.openOrCreate() || !archive.open()) {
        return;
    }
    archive.restoreShiftState();
    const std::uint32_t last = archive.lastDocument().number;
    for (std::uint32_t n = archive.base() + 1; n <= last && n - archive.base() <= kSlots; ++n) {
        std::shared_ptr<BaseWorkDocument> document;
        static_cast<void>(archive.loadDocument(n, document));
    }
    static_cast<void>(archive.rebuildInternalStorage());
}

void readerReads(const std::string& path) {
    std::string error;
    const std::optional<frarchive::Journal> journal = frarchive::Journal::open(path, error);
    if (!journal) {
        return;
    }
    frarchive::VerifyOptions options;
    options.key = board().key;
    const frarchive::VerifyReport report = frarchive::verifyJournal(*journal, options);
    static_cast<void>(report);
    frarchive::DocumentSource source(*journal);
    for (std::uint32_t n = journal->base() + 1; n <= journal->lastNumber() && n != 0; ++n) {
        frarchive::DocumentSource::Loaded loaded;
        static_cast<void>(source.load(n, loaded, error));
    }
}

}  // namespace

// The document classes log every unknown tag to standard output; with
// arbitrary data that is most of the run's time, and libFuzzer reports on
// standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static_cast<void>(std::freopen("/dev/null", "w", stdout));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::string path = writeArchive(input);
    readerReads(path);
    firmwareReads();
    return 0;
}
