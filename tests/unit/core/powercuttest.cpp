// Every write of every document's store, cut: the register must come back
// with the document stored whole or not at all.
//
// The archive, the EEPROM and the internal storage are written through the
// one board file seam, which counts their writes together. For each store
// the test first runs it cleanly to learn its writes and the state after it;
// then, for every write k, it starts again from the state before, lets the
// power fail after write k or half way through it, restarts as the register
// would, and requires exactly the state before or exactly the state after.
// A store that was rolled back is then made again and must give exactly the
// state after, number included.

#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "core/startup.h"
#include "documents/cashctrldocument.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "platform/boardfile.h"
#include "records/archivelayout.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"

namespace {

using namespace testing_support;
namespace L = ArchiveLayout;

constexpr const char* kEepromFile = ArchiveBoard::kEepromFile;

// What reached the seam, in order: each write with where and how much, and
// each write barrier.
struct SeamEvent {
    bool barrier = false;
    std::string path;
    std::int64_t offset = 0;
    std::size_t count = 0;
};

// Lets writes through until write k; then the power is gone.
class PowerFailure : public platform::WriteFaults {
  public:
    // AfterWrite and InsideWrite cut the power; FailedWrite fails write k
    // alone (EIO) and lets the later ones through, as a card that hiccups;
    // TwoFailedWrites fails write k and a later one (inside the roll-back);
    // TornThenFailing lets tornBytes of write k through, and every write and
    // barrier after it fails, as a card pulled in the middle of a write.
    enum class Cut { None, AfterWrite, InsideWrite, FailedWrite, TwoFailedWrites, TornThenFailing };
    PowerFailure(Cut cut, int atWrite, std::size_t tornBytes = 0, int secondWrite = 0)
        : cut_(cut), atWrite_(atWrite), tornBytes_(tornBytes), secondWrite_(secondWrite) {}

    Verdict beforeWrite(std::string_view path, std::int64_t offset, std::size_t count) override {
        ++writes_;
        events_.push_back({false, std::string(path), offset, count});
        if (dead_) {
            return {0, EIO};
        }
        if (cut_ == Cut::TwoFailedWrites && writes_ == secondWrite_) {
            return {0, EIO};
        }
        if (cut_ == Cut::None || writes_ != atWrite_) {
            return {count, 0};
        }
        switch (cut_) {
            case Cut::FailedWrite:
            case Cut::TwoFailedWrites:
                return {0, EIO};
            case Cut::TornThenFailing:
                dead_ = true;
                return {std::min(tornBytes_, count), EIO};
            case Cut::AfterWrite:
                dead_ = true;
                return {count, 0};
            default:
                dead_ = true;
                return {count / 2, EIO};
        }
    }
    int beforeBarrier(std::string_view path) override {
        events_.push_back({true, std::string(path), 0, 0});
        return dead_ ? EIO : 0;
    }
    int writes() const { return writes_; }
    const std::vector<SeamEvent>& events() const { return events_; }

  private:
    Cut cut_;
    int atWrite_;
    std::size_t tornBytes_;
    int secondWrite_;
    int writes_ = 0;
    bool dead_ = false;
    std::vector<SeamEvent> events_;
};

// The steps of a store, told apart by where they write.
enum class StoreWrite { Other, Data, Intent, State, Commit, ClearRest };

StoreWrite storeWriteOf(const SeamEvent& e) {
    if (e.path != ArchiveBoard::kArchiveFile) {
        return StoreWrite::Other;
    }
    if (e.offset >= L::kDataAt || e.offset < L::kStateAt) {
        return StoreWrite::Data;
    }
    if (e.offset == L::kIntentAt) {
        return e.count == L::kIntentSize ? StoreWrite::Intent : StoreWrite::Commit;
    }
    if (e.offset == L::kIntentAt + 4) {
        return StoreWrite::ClearRest;
    }
    return e.offset < L::kStateAt + static_cast<std::int64_t>(L::kStateSize) ? StoreWrite::State
                                                                             : StoreWrite::Other;
}

// Where a write of count bytes is torn: at every byte offset when
// FISCAL_CUT_EVERY_BYTE is set (a run of minutes); otherwise at the first and
// last bytes, at every 64 bytes between, which takes in every sector
// boundary, and, for the four bytes of the commit, at each of them.
std::vector<std::size_t> tearOffsets(std::size_t count) {
    std::vector<std::size_t> offsets;
    const bool everyByte = std::getenv("FISCAL_CUT_EVERY_BYTE") != nullptr;
    for (std::size_t b = 0; b < count; ++b) {
        if (everyByte || b < 9 || b + 9 > count || b % 64 == 0) {
            offsets.push_back(b);
        }
    }
    return offsets;
}

// Fails read n alone (EIO), as a card that hiccups; counts them all.
class FailingRead : public platform::ReadFaults {
  public:
    explicit FailingRead(int atRead) : atRead_(atRead) {}
    int beforeRead(std::string_view, std::int64_t, std::size_t) override {
        return ++reads_ == atRead_ ? EIO : 0;
    }
    int reads() const { return reads_; }

  private:
    int atRead_;
    int reads_ = 0;
};

// What the register shows after a restart: the journal's meaningful bytes,
// the EEPROM, the internal storage, and the host's view of the status.
struct Observed {
    Bytes archive;
    Bytes eeprom;
    Bytes storage;
    FrStatus::StatusStruct status{};
    FrStatus::CycleStatus cycle{};
    std::uint32_t lastNumber = 0;

    std::string differences(const Observed& o) const {
        std::string out;
        out += archive == o.archive ? "" : " archive";
        out += eeprom == o.eeprom ? "" : " eeprom";
        out += storage == o.storage ? "" : " storage";
        out += status == o.status ? "" : " status";
        out += cycle == o.cycle ? "" : " cycle";
        return out;
    }

    bool operator==(const Observed& o) const {
        return archive == o.archive && eeprom == o.eeprom && storage == o.storage &&
               status == o.status && cycle == o.cycle;
    }
};

class PowerCutTest : public ::testing::Test {
  protected:
    // Power on: the process-wide state goes, the EEPROM is loaded and the
    // start-up's archive steps run.
    void restart() {
        core.setArchive(nullptr);
        FrStatus::resetStatus();
        EepromDataHolder::instance().reset();
        EepromStore::loadAtStartup();
        StartUp::prepareArchive(core);
    }

    std::string archivePath() const { return board.archivePath(); }

    // The files of the card, the EEPROM and /nv/, with sparse copies of the
    // archive so that each restore is cheap.
    struct Files {
        std::vector<std::pair<std::string, Bytes>> chunks;  // archive pieces by offset
        std::int64_t archiveSize = 0;
        Bytes eeprom;
        std::optional<Bytes> storage;
        bool lock = false;
    };

    Files save() const {
        Files files;
        std::ifstream in(archivePath(), std::ios::binary);
        constexpr std::size_t kChunk = 65536;
        Bytes chunk(kChunk);
        std::int64_t at = 0;
        while (in.read(reinterpret_cast<char*>(chunk.data()), kChunk) || in.gcount() > 0) {
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            Bytes piece(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            if (std::any_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b != 0; })) {
                files.chunks.emplace_back(std::to_string(at), piece);
            }
            at += static_cast<std::int64_t>(got);
        }
        files.archiveSize = at;
        files.eeprom = board.readFile(kEepromFile);
        if (board.exists(InternalStorage::kStoragePath)) {
            files.storage = board.readFile(InternalStorage::kStoragePath);
        }
        files.lock = board.exists(InternalStorage::kLockPath);
        return files;
    }

    void load(const Files& files) {
        core.setArchive(nullptr);
        {
            std::filesystem::remove(archivePath());
            std::ofstream out(archivePath(), std::ios::binary);
            for (const auto& [offset, piece] : files.chunks) {
                out.seekp(std::stoll(offset));
                out.write(reinterpret_cast<const char*>(piece.data()),
                          static_cast<std::streamsize>(piece.size()));
            }
        }
        std::filesystem::resize_file(archivePath(), static_cast<std::uintmax_t>(files.archiveSize));
        board.writeFile(kEepromFile, files.eeprom);
        std::filesystem::remove(board.path(InternalStorage::kStoragePath));
        if (files.storage) {
            board.writeFile(InternalStorage::kStoragePath, *files.storage);
        }
        std::filesystem::remove(board.path(InternalStorage::kLockPath));
        if (files.lock) {
            board.writeFile(InternalStorage::kLockPath, {});
        }
    }

    // The journal as a reader sees it: the header, the slots and data of the
    // stored documents and the whole fixed region's state; bytes beyond the
    // last document are nobody's.
    Observed observe() {
        Observed o;
        platform::BoardFile file =
            platform::BoardFile::open("/mnt/sd/V0XD24TX", platform::BoardFile::Mode::Read);
        ArchiveState state;
        std::uint32_t base = 0;
        std::uint8_t baseBytes[4];
        EXPECT_TRUE(file.readAt(L::kStateAt, state.mutableBytes().data(), L::kStateSize));
        EXPECT_TRUE(file.readAt(L::kBaseAt, baseBytes, 4));
        base = le::get32(baseBytes);
        const DocDescriptor last = state.descriptor(ArchiveState::Slot::LastDocument);
        o.lastNumber = last.number();
        const std::int64_t slotsEnd =
            last.number() > base ? L::slotOffset(base, last.number()) + 64 : L::kSlotsAt;
        Bytes head(static_cast<std::size_t>(slotsEnd));
        EXPECT_TRUE(file.readAt(0, head.data(), head.size()));
        Bytes fixed(static_cast<std::size_t>(L::kDataAt - L::kStateAt));
        EXPECT_TRUE(file.readAt(L::kStateAt, fixed.data(), fixed.size()));
        const std::uint64_t dataEnd =
            last.number() > base ? last.dataOffset() + last.dataLength() : L::kDataAt;
        Bytes data(static_cast<std::size_t>(dataEnd - static_cast<std::uint64_t>(L::kDataAt)));
        EXPECT_TRUE(file.readAt(L::kDataAt, data.data(), data.size()));
        o.archive = head;
        o.archive.insert(o.archive.end(), fixed.begin(), fixed.end());
        o.archive.insert(o.archive.end(), data.begin(), data.end());
        o.eeprom = board.readFile(kEepromFile);
        o.storage = board.readFile(InternalStorage::kStoragePath);
        // The free space and the printer's flags are the card's and the
        // printer's, not the journal's: a restart that rebuilds the internal
        // storage prints a banner, and this board has no printer.
        FrStatus::setArchiveFreeSpace(0);
        FrStatus::setFlags(
            FrStatus::kPrinterNotResponding | FrStatus::kPaperNearEnd | FrStatus::kPaperOut, false);
        o.status = FrStatus::copyStatus();
        o.cycle = FrStatus::copyCycleStatus();
        return o;
    }

    std::int32_t store(const std::shared_ptr<BaseWorkDocument>& document) {
        return core.archive() == nullptr ? StatusCode::kArchiveFault
                                         : core.archive()->storeDocument(document);
    }

    ArchiveBoard board;
    CoreWorker core;
    Cashier cashier = documentCashier();
};

using MakeDocument = std::function<std::shared_ptr<BaseWorkDocument>()>;

struct Step {
    const char* what;
    MakeDocument make;
};

TEST_F(PowerCutTest, EveryCutOfEveryStoreLeavesTheDocumentWholeOrNotAtAll) {
    const Bytes& none = {};
    tag::Number missing = 0;
    auto finished = [&](std::shared_ptr<BaseWorkDocument> doc, const Bytes& end) {
        doc->setShiftValues(currentShiftValues());
        EXPECT_EQ(doc->finish(static_cast<std::uint32_t>(board.nowSeconds()),
                              EepromDataHolder::instance().deviceKey(), end, missing),
                  StatusCode::kOk)
            << static_cast<int>(doc->typeByte()) << " tag " << missing;
        return doc;
    };
    auto amount = [](std::int64_t kopecks) {
        Bytes data(8);
        le::put64(data.data(), static_cast<std::uint64_t>(kopecks));
        return data;
    };
    auto registration = [&](const char* userName) {
        return [&, userName] {
            auto doc = registrationReport(EepromDataHolder::instance().modelData(), cashier,
                                          static_cast<std::uint32_t>(board.nowSeconds()),
                                          EepromDataHolder::instance().deviceKey(), userName);
            EXPECT_NE(doc, nullptr);
            return doc;
        };
    };
    auto ofType = [&](std::uint8_t type, Bytes begin, Bytes end) {
        return [&, type, begin, end] {
            const ModelData model = EepromDataHolder::instance().modelData();
            const RegData reg = EepromDataHolder::instance().regData();
            auto doc = createDocument(type, &model, &reg, &cashier);
            doc->setEnvironment(
                documentEnvironment(false, Decimal::Rounding::HalfUp, currentShiftValues()));
            EXPECT_EQ(doc->begin(begin), StatusCode::kOk);
            return finished(doc, end);
        };
    };
    auto receipt = [&](std::uint8_t operation, int items, std::int64_t cash, std::int64_t card) {
        return [&, operation, items, cash, card] {
            const ModelData model = EepromDataHolder::instance().modelData();
            const RegData reg = EepromDataHolder::instance().regData();
            auto doc = std::make_shared<ReceiptDoc>(&model, &reg, &cashier);
            doc->setEnvironment(
                documentEnvironment(false, Decimal::Rounding::HalfUp, currentShiftValues()));
            EXPECT_EQ(doc->begin({operation}), StatusCode::kOk);
            Bytes printed;
            for (int i = 0; i < items; ++i) {
                const TagList section = {
                    TagRecord::ofByte(11301, static_cast<std::uint8_t>(1 + i % 2))};
                EXPECT_EQ(
                    doc->addTag(itemRecord("Milk", 5000 + i, Decimal(1, 1), 1, section), printed),
                    0);
            }
            Bytes end(16);
            le::put64(end.data(), static_cast<std::uint64_t>(cash));
            le::put64(end.data() + 8, static_cast<std::uint64_t>(card));
            return finished(doc, end);
        };
    };

    const std::vector<Step> steps = {
        {"registration", registration("OOO Vasilek")},
        {"shift open", ofType(7, none, none)},
        {"receipt", receipt(0, 3, 20000, 0)},
        {"cash in", ofType(5, none, amount(15000))},
        {"cash out", ofType(6, none, amount(4000))},
        {"sale return", receipt(2, 1, 5000, 0)},
        {"shift close", ofType(2, none, none)},
        {"re-registration", registration("OOO Vasilek 2")},
        {"archive close", ofType(4, none, none)},
    };

    restart();
    ASSERT_NE(core.archive(), nullptr);
    int cutsCovered = 0;
    int failedWrites = 0;
    int failedReads = 0;
    int tornClears = 0;
    int rollBackFailures = 0;
    int secondCuts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        board.setNow(board.nowSeconds() + 60);
        const Files before = save();

        // The state before, as a restart shows it.
        restart();
        const Observed unchanged = observe();

        // The clean store: its writes, and the state after it.
        PowerFailure counting(PowerFailure::Cut::None, 0);
        FailingRead countingReads(0);
        std::int32_t status = 0;
        {
            const platform::ScopedWriteFaults installed(counting);
            const platform::ScopedReadFaults reads(countingReads);
            status = store(step.make());
        }
        ASSERT_EQ(status, StatusCode::kOk);
        restart();
        const Observed stored = observe();
        ASSERT_EQ(stored.lastNumber, unchanged.lastNumber + 1);
        const Files after = save();
        ASSERT_GT(counting.writes(), 0);

        // A write barrier stands between each step of the store and the
        // next, after the commit, and after an append to the storage.
        const std::vector<SeamEvent>& events = counting.events();
        auto barrierAfter = [&](std::size_t i) {
            for (std::size_t j = i + 1; j < events.size() && events[j].path == events[i].path;
                 ++j) {
                if (events[j].barrier) {
                    return true;
                }
            }
            return false;
        };
        std::vector<StoreWrite> order;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].barrier) {
                continue;
            }
            const StoreWrite kind = storeWriteOf(events[i]);
            const bool lastOfStep = [&] {
                for (std::size_t j = i + 1; j < events.size(); ++j) {
                    if (!events[j].barrier && events[j].path == events[i].path) {
                        return storeWriteOf(events[j]) != kind;
                    }
                }
                return true;
            }();
            if (kind != StoreWrite::ClearRest && kind != StoreWrite::Other && lastOfStep) {
                EXPECT_TRUE(barrierAfter(i))
                    << "no barrier after write " << i << " at " << events[i].offset;
            }
            if (events[i].path == InternalStorage::kStoragePath) {
                EXPECT_TRUE(barrierAfter(i)) << "the storage's append is not synced";
            }
            if (order.empty() || order.back() != kind) {
                order.push_back(kind);
            }
        }
        const std::vector<StoreWrite> archiveOrder = [&] {
            std::vector<StoreWrite> only;
            std::copy_if(order.begin(), order.end(), std::back_inserter(only),
                         [](StoreWrite w) { return w != StoreWrite::Other; });
            return only;
        }();
        EXPECT_EQ(archiveOrder,
                  (std::vector<StoreWrite>{StoreWrite::Data, StoreWrite::Intent, StoreWrite::State,
                                           StoreWrite::Commit, StoreWrite::ClearRest}));

        // The answer that the host got, where there was one, and the journal
        // after the next start agree: 0 and stored, or 5 and not stored.
        auto checkAfterRestart = [&](std::optional<std::int32_t> answer) {
            restart();
            const Observed seen = observe();
            const bool rolledBack = seen == unchanged;
            if (answer) {
                EXPECT_EQ(*answer, rolledBack ? StatusCode::kArchiveFault : StatusCode::kOk);
            }
            EXPECT_TRUE(rolledBack || seen == stored)
                << "differs from before in" << seen.differences(unchanged) << ", from after in"
                << seen.differences(stored);
            return !::testing::Test::HasFailure();
        };

        // Tears of the intent record's write, of the commit and of the clear
        // of the rest, at each byte offset, with every write after it failing.
        for (std::size_t i = 0, write = 0; i < events.size(); ++i) {
            if (events[i].barrier) {
                continue;
            }
            ++write;
            const StoreWrite kind = storeWriteOf(events[i]);
            if (kind != StoreWrite::Intent && kind != StoreWrite::Commit &&
                kind != StoreWrite::ClearRest) {
                continue;
            }
            for (std::size_t torn : tearOffsets(events[i].count)) {
                SCOPED_TRACE("write " + std::to_string(write) + " torn after " +
                             std::to_string(torn) + " bytes, later writes failing");
                load(before);
                restart();
                PowerFailure failure(PowerFailure::Cut::TornThenFailing, static_cast<int>(write),
                                     torn);
                std::int32_t answer = 0;
                {
                    const platform::ScopedWriteFaults installed(failure);
                    answer = store(step.make());
                }
                ASSERT_TRUE(checkAfterRestart(answer));
                ++tornClears;
            }
        }
        // A write fails, and a second one inside the roll-back that follows.
        for (int k = 1; k <= counting.writes(); ++k) {
            for (int m = k + 1; m <= k + 6; ++m) {
                SCOPED_TRACE("failing writes " + std::to_string(k) + " and " + std::to_string(m));
                load(before);
                restart();
                PowerFailure failure(PowerFailure::Cut::TwoFailedWrites, k, 0, m);
                std::int32_t answer = 0;
                {
                    const platform::ScopedWriteFaults installed(failure);
                    answer = store(step.make());
                }
                ASSERT_TRUE(checkAfterRestart(answer));
                ++rollBackFailures;
            }
        }
        // A second cut at every write of the start-up that recovers from a
        // cut store.
        for (PowerFailure::Cut cut :
             {PowerFailure::Cut::AfterWrite, PowerFailure::Cut::InsideWrite}) {
            for (int k = 1; k <= counting.writes(); ++k) {
                load(before);
                restart();
                {
                    PowerFailure failure(cut, k);
                    const platform::ScopedWriteFaults installed(failure);
                    static_cast<void>(store(step.make()));
                }
                const Files cutOff = save();
                PowerFailure recovering(PowerFailure::Cut::None, 0);
                {
                    const platform::ScopedWriteFaults installed(recovering);
                    restart();
                }
                for (PowerFailure::Cut second :
                     {PowerFailure::Cut::AfterWrite, PowerFailure::Cut::InsideWrite}) {
                    for (int j = 1; j <= recovering.writes(); ++j) {
                        SCOPED_TRACE("cut at store write " + std::to_string(k) +
                                     ", again at start-up write " + std::to_string(j));
                        load(cutOff);
                        {
                            PowerFailure failure(second, j);
                            const platform::ScopedWriteFaults installed(failure);
                            restart();
                        }
                        ASSERT_TRUE(checkAfterRestart(std::nullopt));
                        ++secondCuts;
                    }
                }
            }
        }

        for (PowerFailure::Cut cut : {PowerFailure::Cut::AfterWrite, PowerFailure::Cut::InsideWrite,
                                      PowerFailure::Cut::FailedWrite}) {
            for (int k = 1; k <= counting.writes(); ++k) {
                static const char* const kNames[] = {"", "after write ", "inside write ",
                                                     "failing write "};
                SCOPED_TRACE(kNames[static_cast<int>(cut)] + std::to_string(k));
                load(before);
                restart();
                PowerFailure failure(cut, k);
                std::int32_t answer = 0;
                {
                    const platform::ScopedWriteFaults installed(failure);
                    answer = store(step.make());
                }
                restart();
                const Observed seen = observe();
                const bool rolledBack = seen == unchanged;
                if (cut == PowerFailure::Cut::FailedWrite) {
                    // The answer tells the host the truth: 5 when nothing was
                    // kept, 0 when the document is in the journal.
                    ASSERT_EQ(answer, rolledBack ? StatusCode::kArchiveFault : StatusCode::kOk);
                    ++failedWrites;
                }
                ASSERT_TRUE(rolledBack || seen == stored)
                    << "last number " << seen.lastNumber << " before " << unchanged.lastNumber
                    << "; differs from before in" << seen.differences(unchanged)
                    << ", from after in" << seen.differences(stored) << "\n status "
                    << toHex(Bytes(seen.status.begin(), seen.status.end())) << " / "
                    << toHex(Bytes(stored.status.begin(), stored.status.end()));
                if (rolledBack) {
                    ASSERT_EQ(store(step.make()), StatusCode::kOk);
                    restart();
                    ASSERT_TRUE(observe() == stored) << "the document stored again";
                }
                ++cutsCovered;
            }
        }
        // The n-th read of the store fails: before the commit nothing is
        // kept and the answer is 5; after it the document stays, answered 0.
        for (int n = 1; n <= countingReads.reads(); ++n) {
            SCOPED_TRACE("failing read " + std::to_string(n));
            load(before);
            restart();
            FailingRead failure(n);
            std::int32_t answer = 0;
            {
                const platform::ScopedReadFaults installed(failure);
                answer = store(step.make());
            }
            restart();
            const Observed seen = observe();
            const bool rolledBack = seen == unchanged;
            ASSERT_EQ(answer, rolledBack ? StatusCode::kArchiveFault : StatusCode::kOk);
            ASSERT_TRUE(rolledBack || seen == stored)
                << "differs from before in" << seen.differences(unchanged) << ", from after in"
                << seen.differences(stored);
            if (rolledBack) {
                ASSERT_EQ(store(step.make()), StatusCode::kOk);
                restart();
                ASSERT_TRUE(observe() == stored) << "the document stored again";
            }
            ++failedReads;
        }
        std::cout << step.what << ": " << counting.writes() << " writes, " << 3 * counting.writes()
                  << " cut points, " << countingReads.reads() << " failed reads\n";
        load(after);
    }
    RecordProperty("tornIntentWrites", tornClears);
    RecordProperty("rollBackFailures", rollBackFailures);
    RecordProperty("secondCuts", secondCuts);
    std::cout << "torn intent writes with later writes failing: " << tornClears
              << ", second failures inside the roll-back: " << rollBackFailures
              << ", second cuts inside the recovering start-up: " << secondCuts << "\n";
    RecordProperty("cutPoints", cutsCovered);
    RecordProperty("failedReads", failedReads);
    std::cout << "cut points covered: " << cutsCovered << " (" << failedWrites
              << " of them single failed writes) and " << failedReads << " failed reads over "
              << steps.size() << " stores\n";
}

}  // namespace
