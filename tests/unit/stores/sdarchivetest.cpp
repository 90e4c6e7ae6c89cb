/*
 * Runs the SD card archive on a simulated board, from its creation to storing documents and
 * reading them back. Most tests take an open archive from accepted(), store a registration report
 * first and then look at descriptors, counters or loaded documents. States that would take far too
 * many documents to reach are written straight into the archive file, and an already open archive
 * picks them up on its next read. The internal storage, the register status and the board are
 * shared with the archive, so they have to be set up before the call that depends on them.
 */
#include "codec/crc.h"
#include "codec/statuscode.h"
#include "documents/documentfactory.h"
#include "documents/fiscalizationdocument.h"
#include "documents/receiptdoc.h"
#include "platform/boardfile.h"
#include "records/archivelayout.h"
#include "state/currentshiftvalues.h"
#include "state/eepromdataholder.h"
#include "state/frstatus.h"
#include "stores/internalstorage.h"
#include "stores/sdarchive.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "support/archiveboard.h"
#include "support/documentfixtures.h"

namespace {

using namespace testing_support;
namespace L = ArchiveLayout;
using Slot = ArchiveState::Slot;

class SdArchiveTest : public ::testing::Test {
  protected:
    // The members are built before this body runs, so the board is there when the card is mounted.
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    SdArchiveTest() { EXPECT_TRUE(SdCard::mountSdCard()); }

    // A registration report: the first document of a journal, since every
    // other one is stored under the registration in force.
    std::shared_ptr<BaseWorkDocument> registration() {
        return registrationReport(EepromDataHolder::instance().modelData(), cashier,
                                  static_cast<std::uint32_t>(board.nowSeconds()),
                                  EepromDataHolder::instance().deviceKey());
    }

    // Gives a test an archive that has been created, or found, and opened. The function returns a
    // value, so a failure is only recorded and the test goes on with the archive it gets.
    std::unique_ptr<SdArchive> accepted() {
        auto archive = std::make_unique<SdArchive>(SdCard::archivePath());
        EXPECT_TRUE(archive->openOrCreate());
        EXPECT_TRUE(archive->open());
        return archive;
    }

    // A shift open: the smallest document that the archive stores.
    std::shared_ptr<BaseWorkDocument> shiftOpen() {
        const ModelData model = EepromDataHolder::instance().modelData();
        const RegData reg = EepromDataHolder::instance().regData();
        // Type 7 is the shift open; the tests below find the same value as the loaded document's
        // type byte.
        auto doc = createDocument(7, &model, &reg, &cashier);
        doc->setShiftValues(currentShiftValues());
        EXPECT_EQ(doc->begin({}), StatusCode::kOk);
        doc->setShiftValues(currentShiftValues());
        tag::Number missing = 0;
        EXPECT_EQ(doc->finish(static_cast<std::uint32_t>(board.nowSeconds()),
                              EepromDataHolder::instance().deviceKey(), {}, missing),
                  StatusCode::kOk);
        return doc;
    }

    // Writes a state image straight into the archive file.
    void putState(const ArchiveState& state) {
        // The file is opened separately from the archive under test and closed at the end of this
        // helper. A failed ASSERT leaves only the helper, not the test that called it.
        platform::BoardFile file = platform::BoardFile::open(ArchiveBoard::kArchiveFile,
                                                             platform::BoardFile::Mode::Update);
        ASSERT_TRUE(file.writeAt(L::kStateAt, state.bytes().data(), state.bytes().size()));
    }

    void putU32(std::int64_t at, std::uint32_t value) {
        platform::BoardFile file = platform::BoardFile::open(ArchiveBoard::kArchiveFile,
                                                             platform::BoardFile::Mode::Update);
        std::uint8_t bytes[4];
        // Numbers in the archive file are little-endian, whatever the byte order of the machine
        // that runs the test.
        le::put32(bytes, value);
        ASSERT_TRUE(file.writeAt(at, bytes, 4));
    }

    // An internal storage with a shift close record of shift 7, number
    // 120, with 350.00 in the drawer.
    void storageUpToDocument120() {
        DocDescriptor d;
        d.setType(DocDescriptor::kShiftClose);
        d.setNumber(120);
        d.setShift(7);
        d.setDateTime(1700000500);
        // Calculated last, since changing a field afterwards would leave the CRC out of step with
        // the descriptor.
        d.setDescriptorCrc(d.computeDescriptorCrc());
        CounterBlock block;
        block.setCashBalance(35000);
        block.setReceiptCount(4);
        ASSERT_TRUE(InternalStorage::appendRecord(d, block));
    }

    ArchiveBoard board;
    Cashier cashier = documentCashier();
};

TEST_F(SdArchiveTest, AFreshArchiveNumbersFromOneAndWritesAfterTheFixedRegion) {
    auto archive = accepted();
    // The fixed region is there in full before any document is stored: 16 MiB plus 4 bytes. The
    // first document's data begin exactly at its end.
    EXPECT_EQ(std::filesystem::file_size(board.archivePath()), 16777220u);
    EXPECT_NE(archive->readArchiveId(), 0u);
    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);

    DocDescriptor first;
    ASSERT_TRUE(archive->readDescriptor(1, first));
    EXPECT_EQ(first.number(), 1u);
    EXPECT_EQ(first.dataOffset(), 16777220u);
    EXPECT_EQ(first.descriptorCrc(), first.computeDescriptorCrc());
    EXPECT_EQ(archive->lastDocument().number, 1u);
    EXPECT_EQ(archive->registrationCount(), 1);
    // The slot of number 1 is the first one.
    platform::BoardFile file =
        platform::BoardFile::open(ArchiveBoard::kArchiveFile, platform::BoardFile::Mode::Read);
    DocDescriptor atSlot;
    // Reads the 64 bytes of the slot past the archive class, to show that the descriptor is really
    // on the card and equal to the one that readDescriptor returned.
    ASSERT_TRUE(file.readAt(8, atSlot.mutableBytes().data(), 64));
    EXPECT_EQ(atSlot, first);
}

// A receipt is its head, then its tax rates, sections and items: all of it
// comes back, so that copies and the control tape print its lines.
TEST_F(SdArchiveTest, AReceiptReadsBackWithItsItemsTaxesAndSections) {
    auto archive = accepted();
    // The registration becomes number 1 and the shift open number 2, which makes the receipt
    // number 3 in the calls below.
    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);
    ASSERT_EQ(archive->storeDocument(shiftOpen()), StatusCode::kOk);
    const ModelData model = EepromDataHolder::instance().modelData();
    const RegData reg = EepromDataHolder::instance().regData();
    auto receipt = std::make_shared<ReceiptDoc>(&model, &reg, &cashier);
    receipt->setEnvironment(
        documentEnvironment(false, Decimal::Rounding::HalfUp, currentShiftValues()));
    ASSERT_EQ(receipt->begin({0}), StatusCode::kOk);
    Bytes printed;
    // 50.00 times 2 is 100.00. The extra byte record puts the item into section 3, whose name is
    // not part of the item.
    ASSERT_EQ(
        receipt->addTag(itemRecord("Milk", 5000, Decimal(1, 2), 1, {TagRecord::ofByte(11301, 3)}),
                        printed),
        StatusCode::kOk);
    // The quantity has three decimals here: 1500 at scale 1000 is 1.5, and 12.50 times 1.5 gives
    // 18.75. With the first item the total is 118.75.
    ASSERT_EQ(receipt->addTag(itemRecord("Salt", 1250, Decimal(1000, 1500), 1), printed),
              StatusCode::kOk);
    receipt->setShiftValues(currentShiftValues());
    tag::Number missing = 0;
    ASSERT_EQ(receipt->finish(static_cast<std::uint32_t>(board.nowSeconds()),
                              EepromDataHolder::instance().deviceKey(), Bytes(16, 0), missing),
              StatusCode::kOk);
    ASSERT_EQ(archive->storeDocument(receipt), StatusCode::kOk);

    DocDescriptor stored;
    ASSERT_TRUE(archive->readDescriptor(3, stored));
    // The descriptor's length covers all segments, not only the head that toStored returns. A
    // length of the head alone would lose the items when the receipt is read back.
    EXPECT_EQ(stored.dataLength(), receipt->storedSegments().size());
    EXPECT_GT(stored.dataLength(), receipt->toStored().size());
    EXPECT_EQ(stored.descriptorCrc(), stored.computeDescriptorCrc());
    // The data CRC covers the signed head alone.
    EXPECT_EQ(stored.dataCrc(), Crc16::of(receipt->toStored()));

    std::shared_ptr<BaseWorkDocument> loaded;
    ASSERT_EQ(archive->loadDocument(3, loaded), StatusCode::kOk);
    auto* back = dynamic_cast<ReceiptDoc*>(loaded.get());
    // The cast gives null if the loaded document is of another class, so the test must stop here
    // before using the pointer.
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->items().size(), 2u);
    EXPECT_EQ(back->items()[0].name(), "Milk");
    EXPECT_EQ(back->items()[1].lineTotal(), Decimal(100, 1875));
    EXPECT_EQ(back->total(), Decimal(100, 11875));
    EXPECT_EQ(back->taxCache().count(1), 1u);
    EXPECT_EQ(back->taxSums().at(1), receipt->taxSums().at(1));
    // The name Dairy must come from the stored section record, as the item itself carries only the
    // number 3.
    ASSERT_EQ(back->sectionCache().count(3), 1u);
    EXPECT_EQ(back->sectionCache().at(3).name(), "Dairy");
    // Comparing the whole printed footer also covers values that are not checked one by one above.
    EXPECT_EQ(back->printFooter(false), receipt->printFooter(false));
}

TEST_F(SdArchiveTest, ANewCardGoesOnFromTheInternalStorageWithItsDrawer) {
    // The storage has to be filled before the archive is created, because creation takes the base
    // number and the counters from it.
    storageUpToDocument120();
    auto archive = accepted();
    EXPECT_EQ(archive->base(), 120u);
    // Before any document of its own, the card reports the storage's last
    // document, so the numbering and the clock floor carry on.
    const SdArchive::LastDocument last = archive->lastDocument();
    EXPECT_EQ(last.number, 120u);
    EXPECT_EQ(last.dateTime, 1700000500u);

    CounterBlock shift;
    CounterBlock sinceRegistration;
    // Both counter blocks start with the drawer's 350.00. If only the registration block had it,
    // the cash in the current shift would begin at zero.
    ASSERT_TRUE(archive->readShiftBlock(shift));
    ASSERT_TRUE(archive->readRegistrationBlock(sinceRegistration));
    EXPECT_EQ(sinceRegistration.cashBalance(), 35000);
    EXPECT_EQ(shift.cashBalance(), 35000) << "the drawer is on the new card's shift block too";

    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);
    // Numbering goes on after the base: with base 120, the card's first own document is 121.
    DocDescriptor first;
    ASSERT_TRUE(archive->readDescriptor(121, first));
    EXPECT_EQ(first.number(), 121u);
    ASSERT_EQ(archive->storeDocument(shiftOpen()), StatusCode::kOk);
    ASSERT_TRUE(archive->readShiftBlock(shift));
    EXPECT_EQ(shift.cashBalance(), 35000) << "a shift open keeps the cash";
}

TEST_F(SdArchiveTest, DescriptorsAreReadOnlyForNumbersWithASlot) {
    auto archive = accepted();
    // The base is changed in the file, and the archive is closed and opened again so that it works
    // with the new value.
    putU32(L::kBaseAt, 300000);
    archive->close();
    ASSERT_TRUE(archive->open());
    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    DocDescriptor last;
    // The last document is 300002, yet 550000 can be read below: readDescriptor goes by the range
    // of slots, not by how many documents have been written.
    last.setNumber(300002);
    last.setDataOffset(L::kDataAt);
    last.setDataLength(10);
    state.setDescriptor(Slot::LastDocument, last);
    putState(state);

    DocDescriptor out;
    EXPECT_TRUE(archive->readDescriptor(300001, out)) << "numbers above 250000 on a later card";
    EXPECT_TRUE(archive->readDescriptor(550000, out));
    // With base 300000 the 250000 slots belong to 300001 up to 550000. The base itself is a number
    // of the earlier card, and 550001 would need a slot past the last one.
    for (std::uint32_t n : {0u, 1u, 300000u, 550001u}) {
        EXPECT_FALSE(archive->readDescriptor(n, out)) << n;
    }
}

TEST_F(SdArchiveTest, ALeftOverCreationIsRemovedOnlyWhileNoArchiveExists) {
    const std::string creating = board.archivePath() + ".NEW";
    // Without an archive beside it, this file can only be an unfinished creation, so it is removed
    // and a new archive is made.
    board.writeFile("/mnt/sd/V0XD24TX.NEW", Bytes(100, 0xAB));
    auto archive = accepted();
    EXPECT_FALSE(std::filesystem::exists(creating));

    // Both names, as a rename cut short on FAT leaves them: the archive is
    // used and the other name is not touched.
    board.writeFile("/mnt/sd/V0XD24TX.NEW", Bytes(100, 0xAB));
    // Closed first, so that the second accepted() finds an existing archive on the card and has
    // nothing to create.
    archive->close();
    auto again = accepted();
    EXPECT_TRUE(std::filesystem::exists(creating));
}

// Fails every write once the n-th has gone through.
class FailFrom : public platform::WriteFaults {
  public:
    // The count starts at 1 and the n-th write is the first to fail: with n = 1 nothing gets
    // through, with n = 3 two writes do.
    explicit FailFrom(int n) : n_(n) {}
    Verdict beforeWrite(std::string_view, std::int64_t, std::size_t count) override {
        // A verdict holds how many bytes go through and the error to report. A failing write here
        // stores nothing and gives EIO, so no half-written field is imitated.
        return ++writes_ < n_ ? Verdict{count, 0} : Verdict{0, EIO};
    }

  private:
    int n_;
    int writes_ = 0;
};

TEST_F(SdArchiveTest, ACreationCutShortLeavesNoArchive) {
    // The seven writes of the fixed region's non-zero fields.
    for (int cut = 1; cut <= 7; ++cut) {
        // Adds the loop value to failure messages, which would otherwise not tell which write was
        // the failing one.
        SCOPED_TRACE(cut);
        FailFrom faults(cut);
        {
            // The inner block ends the fault injection and destroys the archive before the file is
            // looked for. The faults object stands outside the block, so it outlives its
            // installation.
            const platform::ScopedWriteFaults installed(faults);
            SdArchive archive(SdCard::archivePath());
            EXPECT_FALSE(archive.openOrCreate());
        }
        // Whichever write fails, no file may be left under the archive's own name, since the next
        // start would take it for a complete archive.
        EXPECT_FALSE(std::filesystem::exists(board.archivePath()));
    }
    // After the seven failed attempts a normal creation still works, so nothing they left behind
    // gets in its way. The base is 0 because there is no internal storage to go on from.
    auto archive = accepted();
    EXPECT_EQ(archive->base(), 0u);
}

TEST_F(SdArchiveTest, APartialInternalStorageSeedsNoNewArchive) {
    storageUpToDocument120();
    // The lock marks the storage as incomplete. Its counters must not become the start of a new
    // archive, so creation is refused, and both the storage and the lock stay as they are.
    ASSERT_TRUE(InternalStorage::createLock());
    SdArchive archive(SdCard::archivePath());
    EXPECT_FALSE(archive.openOrCreate());
    EXPECT_FALSE(std::filesystem::exists(board.archivePath()));
    EXPECT_TRUE(InternalStorage::storageExists());
    EXPECT_TRUE(InternalStorage::lockExists());
}

TEST_F(SdArchiveTest, AnotherRegistersArchiveIsRefusedWithFlag4) {
    auto archive = accepted();
    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    // Replaces only the model data in the state. The rest of the archive stays as this register
    // created it, so the refusal must come from the model data.
    state.setModelData(validModel(EepromDataHolder::instance().deviceKey(), "9999999999"));
    putState(state);
    archive->close();

    // A new object starts from the file alone. Besides returning false, it raises the flag in the
    // shared status, which tells this case from other failures to open.
    SdArchive again(SdCard::archivePath());
    EXPECT_FALSE(again.openOrCreate());
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kForeignArchive));
}

TEST_F(SdArchiveTest, LoadingRefusesDataThatIsNoWholeRecord) {
    auto archive = accepted();
    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);
    ASSERT_EQ(archive->storeDocument(shiftOpen()), StatusCode::kOk);
    std::shared_ptr<BaseWorkDocument> loaded;
    ASSERT_EQ(archive->loadDocument(2, loaded), StatusCode::kOk);
    EXPECT_EQ(loaded->typeByte(), 7);
    // A number that has not been stored yet gives kNotFound, whereas damaged data below give
    // kArchiveFault. Callers can tell the two apart.
    EXPECT_EQ(archive->loadDocument(3, loaded), StatusCode::kNotFound);

    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    // Kept unchanged as the starting point for each case, so that one case's wrong length does not
    // carry over into the next.
    const DocDescriptor good = state.descriptor(Slot::LastDocument);
    struct Case {
        const char* what;
        std::uint16_t length;
    };
    for (const Case& c :
         {Case{"no data at all", 0},
          Case{"a record cut short", static_cast<std::uint16_t>(good.dataLength() - 1)},
          Case{"a tail of 2 bytes", static_cast<std::uint16_t>(good.dataLength() + 2)}}) {
        SCOPED_TRACE(c.what);
        // Document 2 is the last one, so its length is changed through the last document's
        // descriptor in the state. Its data on the card are left intact.
        DocDescriptor bad = good;
        bad.setDataLength(c.length);
        state.setDescriptor(Slot::LastDocument, bad);
        putState(state);
        if (c.length > good.dataLength()) {
            // Two bytes after the data that cannot make a record header.
            putU32(static_cast<std::int64_t>(good.dataOffset() + good.dataLength()), 0x0101);
        }
        EXPECT_EQ(archive->loadDocument(2, loaded), StatusCode::kArchiveFault);
    }
}

TEST_F(SdArchiveTest, AnArchiveClosedBeforeAnyShiftKeepsItsFlag) {
    storageUpToDocument120();
    auto archive = accepted();
    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    DocDescriptor close;
    close.setType(DocDescriptor::kArchiveClose);
    // The storage ends with 120, so the closing document is the first and only one on this card.
    // No shift was ever opened on it.
    close.setNumber(121);
    close.setDataOffset(L::kDataAt);
    close.setDataLength(1);
    state.setDescriptor(Slot::LastDocument, close);
    putState(state);

    // Clears what earlier steps left in the shared status, so that the flags checked below can
    // only come from restoreShiftState.
    FrStatus::resetStatus();
    archive->restoreShiftState();
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kArchiveClosed));
    // The archive has no shift of its own, so shift number and cash come from the storage's shift
    // close record. As that record closes the shift, kShiftOpen must stay clear.
    EXPECT_EQ(FrStatus::getShiftNumber(), 7) << "the shift comes from the internal storage";
    EXPECT_EQ(FrStatus::getCashInDrawer(), 35000u);
    EXPECT_FALSE(FrStatus::testFlags(FrStatus::kShiftOpen));
}

TEST_F(SdArchiveTest, FreeSpaceIsCappedByTheSlotsLeftAndTheCard) {
    auto archive = accepted();
    // A card of 100 MiB: 80 % of what is left after the fixed region.
    board.writeFile(platform::SimulatedBoard::kCardCapacityPath, toBytes("104857600"));
    const std::uint64_t available = 104857600ull - 16777220ull;
    // Dividing before multiplying matters for the rounding: 88080380 / 10 * 8 is 70464304, and in
    // units of 32768 bytes that is 2150.
    EXPECT_EQ(archive->freeSpaceUnits(), available / 10 * 8 / 32768);

    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    DocDescriptor last;
    // Of 250000 slots 249997 are used, which leaves 3. That is less than the 2150 units the card
    // has room for, so the slots set the limit.
    last.setNumber(249997);
    last.setDataOffset(L::kDataAt);
    last.setDataLength(100);
    state.setDescriptor(Slot::LastDocument, last);
    putState(state);
    EXPECT_EQ(archive->freeSpaceUnits(), 3u) << "three slots left";
}

// The data area runs up to 4 GiB: offsets past 2 GiB must neither wrap in a
// 32-bit long or off_t nor turn negative on the board (the cross build runs
// this under qemu). The archive file is sparse, so the test needs no room.
struct FarOffsetCase {
    // The name serves as the test's suffix and as its printed form. The status is what storing the
    // next document should return.
    const char* name;
    std::uint64_t lastEnd;  // where the last document's data end
    std::int32_t status;
};

// GoogleTest finds this function by its name and argument types and prints the case name; without
// it, failures would show the raw bytes of the struct.
void PrintTo(const FarOffsetCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture is already a Test, so only the parameter interface is added. Deriving from
// TestWithParam too would bring in a second Test base.
class SdArchiveFarOffsetTest : public SdArchiveTest,
                               public ::testing::WithParamInterface<FarOffsetCase> {};

TEST_P(SdArchiveFarOffsetTest, DocumentIsStoredAndReadBackThere) {
    const FarOffsetCase& c = GetParam();
    auto archive = accepted();
    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);
    ArchiveState state;
    ASSERT_TRUE(archive->readState(state));
    DocDescriptor last = state.descriptor(Slot::LastDocument);
    // Moves the last document on paper only, so that its data end exactly at lastEnd and the next
    // document must start there. Its real data stay where they were, so only document 2 is loaded
    // below.
    last.setDataOffset(c.lastEnd - last.dataLength());
    state.setDescriptor(Slot::LastDocument, last);
    putState(state);

    const std::shared_ptr<BaseWorkDocument> doc = shiftOpen();
    ASSERT_EQ(archive->storeDocument(doc), c.status);
    if (c.status != StatusCode::kOk) {
        // A refused document must leave no trace in the state: the last number is still that of
        // the registration.
        EXPECT_EQ(archive->lastDocument().number, 1u);
        return;
    }
    DocDescriptor stored;
    ASSERT_TRUE(archive->readDescriptor(2, stored));
    EXPECT_EQ(stored.dataOffset(), c.lastEnd);
    // The file ends right after the new data. The gap before them was never written and takes up
    // no room in a sparse file.
    EXPECT_EQ(std::filesystem::file_size(board.archivePath()), c.lastEnd + stored.dataLength());
    std::shared_ptr<BaseWorkDocument> loaded;
    ASSERT_EQ(archive->loadDocument(2, loaded), StatusCode::kOk);
    EXPECT_EQ(loaded->typeByte(), DocDescriptor::kShiftOpen);
    EXPECT_EQ(loaded->toStored(), doc->toStored());
    EXPECT_EQ(archive->lastDocument().number, 2u);
}

// The first case starts 16 bytes below 2 GiB, so its data run across that border. The third starts
// 65536 bytes below 4 GiB and still fits. The last one starts 16 bytes below 4 GiB, too close for
// the document, and must be refused.
INSTANTIATE_TEST_SUITE_P(
    Offsets, SdArchiveFarOffsetTest,
    ::testing::Values(FarOffsetCase{"Across2GiB", 0x7FFFFFF0ull, StatusCode::kOk},
                      FarOffsetCase{"Past3GiB", 0xC0000001ull, StatusCode::kOk},
                      FarOffsetCase{"JustBelowThe4GiBEnd", 0xFFFF0000ull, StatusCode::kOk},
                      FarOffsetCase{"PastThe4GiBEnd", 0xFFFFFFF0ull, StatusCode::kArchiveFault}),
    [](const ::testing::TestParamInfo<FarOffsetCase>& param) { return param.param.name; });

TEST_F(SdArchiveTest, APulledCardFailsEveryRead) {
    auto archive = accepted();
    ASSERT_EQ(archive->storeDocument(registration()), StatusCode::kOk);
    // Only the card's device entry is removed and the archive file stays on the board, so the
    // failures come from noticing the missing card, not from a missing file.
    std::filesystem::remove(board.path(platform::kCardDevicePath));
    CounterBlock block;
    std::shared_ptr<BaseWorkDocument> loaded;
    EXPECT_FALSE(archive->readShiftBlock(block));
    EXPECT_EQ(archive->loadDocument(1, loaded), StatusCode::kArchiveFault);
    EXPECT_EQ(archive->storeDocument(shiftOpen()), StatusCode::kArchiveFault);
    EXPECT_EQ(archive->freeSpaceUnits(), 0u);
}

}  // namespace

namespace {

// A card that was already mounted at start-up: its options are read, and a
// mount without sync is logged.
TEST(SdCardMountTest, ACardMountedWithoutSyncIsLogged) {
    struct Case {
        const char* options;
        bool warned;
    };
    for (const Case& c : {Case{"rw,noatime,fmask=0022", true}, Case{"rw,sync,noatime", false},
                          Case{"rw,dirsync", true}}) {
        SCOPED_TRACE(c.options);
        // Each case gets its own board, so neither the mount nor the options of the previous one
        // remain. The first mount makes the card count as already mounted.
        ArchiveBoard board;
        ASSERT_TRUE(SdCard::mountSdCard());
        board.writeFile(platform::SimulatedBoard::kCardMountOptionsPath,
                        Bytes(c.options, c.options + std::strlen(c.options)));
        ::testing::internal::CaptureStdout();
        // Output is captured only from here, so the log holds the messages of this second mount,
        // which reads the options written above.
        ASSERT_TRUE(SdCard::mountSdCard());
        const std::string log = ::testing::internal::GetCapturedStdout();
        // The option dirsync contains the letters sync but does not count as it: a plain text
        // search for sync would miss the warning in the last case.
        EXPECT_EQ(log.find("SD CARD MOUNTED WITHOUT SYNC: " + std::string(c.options)) !=
                      std::string::npos,
                  c.warned)
            << log;
    }
}

}  // namespace
