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

#include <cerrno>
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

// Lets writes through until write k; then the power is gone.
class PowerFailure : public platform::WriteFaults {
  public:
    // AfterWrite and InsideWrite cut the power; FailedWrite fails write k
    // alone (EIO) and lets the later ones through, as a card that hiccups.
    enum class Cut { None, AfterWrite, InsideWrite, FailedWrite };
    PowerFailure(Cut cut, int atWrite) : cut_(cut), atWrite_(atWrite) {}

    Verdict beforeWrite(std::string_view, std::int64_t, std::size_t count) override {
        ++writes_;
        if (dead_) {
            return {0, EIO};
        }
        if (cut_ == Cut::None || writes_ != atWrite_) {
            return {count, 0};
        }
        if (cut_ == Cut::FailedWrite) {
            return {0, EIO};
        }
        dead_ = true;
        return cut_ == Cut::AfterWrite ? Verdict{count, 0} : Verdict{count / 2, EIO};
    }
    int writes() const { return writes_; }

  private:
    Cut cut_;
    int atWrite_;
    int writes_ = 0;
    bool dead_ = false;
};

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
    RecordProperty("cutPoints", cutsCovered);
    RecordProperty("failedReads", failedReads);
    std::cout << "cut points covered: " << cutsCovered << " (" << failedWrites
              << " of them single failed writes) and " << failedReads << " failed reads over "
              << steps.size() << " stores\n";
}

}  // namespace
