// The start-up's checks of the journal against the register's own records:
// a damaged end of the internal storage, and a card older than the storage.

#include "codec/statuscode.h"
#include "core/coreworker.h"
#include "core/startup.h"
#include "documents/documentfactory.h"
#include "platform/boardfile.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/eepromstore.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"

namespace {

using namespace testing_support;

class StartUpJournalTest : public ::testing::Test {
  protected:
    // Power on, as the register does: fresh process state, the EEPROM
    // loaded, the start-up's archive steps.
    void restart() {
        core.setArchive(nullptr);
        FrStatus::resetStatus();
        EepromDataHolder::instance().reset();
        EepromStore::loadAtStartup();
        StartUp::prepareArchive(core);
    }

    // Stores one document of the type under the registration in force, a
    // minute after the last, and restarts so that the next one sees the
    // shift state the archive holds.
    std::int32_t store(std::uint8_t type, const Bytes& end = {}) {
        const std::int32_t answer = storeWithoutRestart(type, end);
        restart();
        return answer;
    }

    std::int32_t storeWithoutRestart(std::uint8_t type, const Bytes& end = {}) {
        board.setNow(board.nowSeconds() + 60);
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        std::shared_ptr<BaseWorkDocument> doc;
        if (type == DocDescriptor::kRegistration) {
            doc = registrationReport(model, cashier, static_cast<std::uint32_t>(board.nowSeconds()),
                                     EepromDataHolder::instance().deviceKey());
        } else {
            doc = createDocument(type, &model, &reg, &cashier);
            // The shift and drawer as the status has them after the restart,
            // as the documents worker hands them.
            doc->setEnvironment(
                documentEnvironment(false, Decimal::Rounding::HalfUp, currentShiftValues()));
            EXPECT_EQ(doc->begin({}), StatusCode::kOk);
            tag::Number missing = 0;
            EXPECT_EQ(doc->finish(static_cast<std::uint32_t>(board.nowSeconds()),
                                  EepromDataHolder::instance().deviceKey(), end, missing),
                      StatusCode::kOk);
        }
        return core.archive() == nullptr ? StatusCode::kArchiveFault
                                         : core.archive()->storeDocument(doc);
    }

    static Bytes amount(std::int64_t kopecks) {
        Bytes data(8);
        le::put64(data.data(), static_cast<std::uint64_t>(kopecks));
        return data;
    }

    // Registration (1), then two shifts, each with a cash in: shift open,
    // cash in, shift close (2 to 4, 5 to 7). The storage keeps 1, 4 and 7.
    void twoShifts() {
        restart();
        ASSERT_EQ(store(DocDescriptor::kRegistration), StatusCode::kOk);
        for (std::int64_t cash : {15000, 2500}) {
            ASSERT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kOk);
            ASSERT_EQ(store(DocDescriptor::kCashIn, amount(cash)), StatusCode::kOk);
            ASSERT_EQ(store(DocDescriptor::kShiftClose), StatusCode::kOk);
        }
        ASSERT_EQ(InternalStorage::lastDocumentNumber(), 7u);
    }

    // The storage's sum over shifts 1 and 2, as the shift range report
    // prints it.
    static CounterSummary shiftRangeSum() {
        DocDescriptor first;
        DocDescriptor last;
        CounterSummary sum;
        EXPECT_TRUE(InternalStorage::sumShiftRange(1, 2, first, last, sum));
        return sum;
    }

    Bytes storage() const { return board.readFile(InternalStorage::kStoragePath); }

    ArchiveBoard board;
    CoreWorker core;
    Cashier cashier = documentCashier();
};

// What can stand after the last whole record: zeros, an append torn inside
// its descriptor, garbage, and a tail shorter than a record.
struct DamagedTail {
    const char* what;
    Bytes (*tail)(const Bytes& lastRecord);
};

class DamagedStorageTailTest : public StartUpJournalTest,
                               public ::testing::WithParamInterface<DamagedTail> {};

TEST_P(DamagedStorageTailTest, IsCutOffAndNothingIsCountedTwice) {
    twoShifts();
    const Bytes whole = storage();
    const CounterSummary journal = shiftRangeSum();
    ASSERT_EQ(journal.head(), 2);
    ASSERT_EQ(journal.cashInTotal(), 17500);

    Bytes damaged = whole;
    const Bytes lastRecord(whole.end() - static_cast<std::ptrdiff_t>(InternalStorage::kRecordSize),
                           whole.end());
    const Bytes tail = GetParam().tail(lastRecord);
    damaged.insert(damaged.end(), tail.begin(), tail.end());
    board.writeFile(InternalStorage::kStoragePath, damaged);

    ::testing::internal::CaptureStdout();
    restart();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(storage(), whole) << "cut back to the last valid record, nothing caught up twice";
    EXPECT_NE(log.find("DAMAGED TAIL CUT AFTER DOCUMENT 7"), std::string::npos) << log;
    EXPECT_EQ(shiftRangeSum(), journal);

    // Logged once: the next start finds the file whole.
    ::testing::internal::CaptureStdout();
    restart();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("DAMAGED TAIL"), std::string::npos);
    // The next report goes right after the last valid record.
    ASSERT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kShiftClose), StatusCode::kOk);
    EXPECT_EQ(storage().size(), whole.size() + InternalStorage::kRecordSize);
    EXPECT_EQ(InternalStorage::lastDocumentNumber(), 9u);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, DamagedStorageTailTest,
    ::testing::Values(
        DamagedTail{"zero", [](const Bytes&) { return Bytes(InternalStorage::kRecordSize, 0); }},
        DamagedTail{"torn",
                    [](const Bytes& last) {
                        // A later record's first bytes, the rest never written.
                        Bytes torn(InternalStorage::kRecordSize, 0);
                        std::copy_n(last.begin(), 20, torn.begin());
                        return torn;
                    }},
        DamagedTail{"garbage",
                    [](const Bytes&) {
                        Bytes garbage(2 * InternalStorage::kRecordSize);
                        for (std::size_t i = 0; i < garbage.size(); ++i) {
                            garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
                        }
                        return garbage;
                    }},
        DamagedTail{"short",
                    [](const Bytes& last) { return Bytes(last.begin(), last.begin() + 100); }}),
    [](const ::testing::TestParamInfo<DamagedTail>& tailCase) {
        return std::string(tailCase.param.what);
    });

}  // namespace

namespace {

// A copy of the card taken at document 4 and put back after 7: the register
// keeps report 7 and refuses the card rather than number 5 to 7 again.
TEST_F(StartUpJournalTest, AStaleCardIsRefusedAndLeftAsItWas) {
    restart();
    ASSERT_EQ(store(DocDescriptor::kRegistration), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kCashIn, amount(15000)), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kShiftClose), StatusCode::kOk);
    core.setArchive(nullptr);
    const Bytes oldCard = board.readFile(ArchiveBoard::kArchiveFile);
    restart();
    ASSERT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kCashIn, amount(2500)), StatusCode::kOk);
    ASSERT_EQ(store(DocDescriptor::kShiftClose), StatusCode::kOk);
    ASSERT_EQ(InternalStorage::lastDocumentNumber(), 7u);
    core.setArchive(nullptr);
    board.writeFile(ArchiveBoard::kArchiveFile, oldCard);

    ::testing::internal::CaptureStdout();
    restart();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(core.archive(), nullptr);
    EXPECT_FALSE(FrStatus::testFlags(FrStatus::kArchiveUsable));
    EXPECT_FALSE(FrStatus::testFlags(FrStatus::kForeignArchive));
    EXPECT_NE(log.find("LAST DOCUMENT 4, DOCUMENT 7 MISSING"), std::string::npos) << log;
    EXPECT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kArchiveFault);
    EXPECT_TRUE(board.readFile(ArchiveBoard::kArchiveFile) == oldCard) << "the card was written";
}

TEST_F(StartUpJournalTest, ANewCardAndACardAheadOfTheStorageAreUsed) {
    twoShifts();
    const Bytes records = storage();

    // Ahead: the storage lost its last record; it is caught up from the card.
    board.writeFile(InternalStorage::kStoragePath,
                    Bytes(records.begin(), records.end() - static_cast<std::ptrdiff_t>(
                                                               InternalStorage::kRecordSize)));
    restart();
    ASSERT_NE(core.archive(), nullptr);
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kArchiveUsable));
    EXPECT_EQ(storage(), records);

    // New: an empty card over the storage goes on from its numbering.
    core.setArchive(nullptr);
    std::filesystem::remove(board.archivePath());
    restart();
    ASSERT_NE(core.archive(), nullptr);
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kArchiveUsable));
    EXPECT_EQ(core.archive()->base(), 7u);
    ASSERT_EQ(store(DocDescriptor::kRegistration), StatusCode::kOk);
    EXPECT_EQ(InternalStorage::lastDocumentNumber(), 8u);
}

}  // namespace

namespace {

// Fails every write to the internal storage while it is in place.
class StorageWritesFail : public platform::WriteFaults {
  public:
    Verdict beforeWrite(std::string_view boardPath, std::int64_t, std::size_t count) override {
        if (boardPath == InternalStorage::kStoragePath) {
            return {0, EIO};
        }
        return {count, 0};
    }
};

// The start-up's catch-up fails, and the register goes on without a
// restart: the next kept report must bring in the one the catch-up missed
// rather than be appended after the storage's last record on its own.
TEST_F(StartUpJournalTest, AFailedCatchUpIsMadeUpByTheNextReport) {
    twoShifts();
    const CounterSummary journal = shiftRangeSum();
    ASSERT_EQ(store(DocDescriptor::kShiftOpen), StatusCode::kOk);  // 8
    const Bytes whole = storage();
    board.writeFile(InternalStorage::kStoragePath,
                    Bytes(whole.begin(),
                          whole.end() - static_cast<std::ptrdiff_t>(InternalStorage::kRecordSize)));
    {
        StorageWritesFail faults;
        const platform::ScopedWriteFaults installed(faults);
        restart();
    }
    ASSERT_EQ(InternalStorage::lastDocumentNumber(), 4u) << "the catch-up of report 7 failed";

    ASSERT_EQ(storeWithoutRestart(DocDescriptor::kShiftClose), StatusCode::kOk);  // 9
    EXPECT_EQ(InternalStorage::lastDocumentNumber(), 9u);
    EXPECT_EQ(storage().size(), whole.size() + InternalStorage::kRecordSize)
        << "reports 1, 4, 7 and 9";
    EXPECT_EQ(shiftRangeSum(), journal) << "shift 2's close is in the storage";
}

}  // namespace
