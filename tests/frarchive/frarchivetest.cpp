// fr_archive over journals made by the register's own archive on a
// temporary board: a clean journal verifies, each kind of damage is named
// with its document, a store cut off before its commit is reported, and the
// list, show and export outputs of a known shop day.

#include "codec/crc.h"
#include "platform/boardfile.h"
#include "records/archivelayout.h"
#include "tools/frarchive/cli.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/journalbuilder.h"
#include "support/toolrun.h"

namespace {

using namespace testing_support;
namespace L = ArchiveLayout;
using Slot = ArchiveState::Slot;

// Holds one finished fr_archive run and answers questions about its output. The tests below share
// one path: the fixture has the register's own code store a shop day, ArchivePatch may then alter
// bytes of the archive file, runTool runs the tool on that file, and the exit code and output
// lines are compared. Nothing is kept between runs but the files on the temporary board, so a
// change must be written out before the next run. Inside this namespace the name hides
// testing_support's ToolRun, which it extends.
struct ToolRun : testing_support::ToolRun {
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }
    // Both texts must be in the same line, so a message counts only beside the document it belongs
    // to. The start is matched at column 0, indentation included, and an empty part matches
    // whatever follows it.
    bool hasLine(const std::string& start, const std::string& part) const {
        for (const std::string& line : lines()) {
            // Searching backwards from position 0 can match only there, which makes rfind a test
            // for a prefix.
            if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

ToolRun runTool(const std::vector<std::string>& args) {
    // The helper's result becomes the base part of the local type, which adds no data of its own,
    // so the exit code and both outputs come through unchanged.
    return ToolRun{testing_support::runFrArchive(args)};
}

// Bytes of the archive file changed in place, as damage on a card would
// change them.
class ArchivePatch {
  public:
    explicit ArchivePatch(std::string path) : path_(std::move(path)) {}

    // Each call opens the file anew, so it sees what the register or an earlier patch has written
    // by then. Bytes past the end of the file stay zero, and no error is raised.
    Bytes read(std::int64_t at, std::size_t count) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(at);
        Bytes bytes(count);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
        return bytes;
    }
    void write(std::int64_t at, const Bytes& bytes) const {
        // Opening with in and out together keeps the existing content; out alone would empty the
        // archive. The stream closes on return, so the bytes are in the file before the tool reads
        // it.
        std::fstream io(path_, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(at);
        io.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    // The base is read from the file each time because it changes with a new card: it is the
    // number of the last document before this archive, so with base 11 the first document here is
    // 12.
    std::uint32_t base() const { return le::get32(read(L::kBaseAt, 4).data()); }

    // Finds the slot from the base and the document number and copies it as it stands. No CRC is
    // checked, so a damaged or half-stored descriptor can be read too.
    DocDescriptor descriptor(std::uint32_t n) const {
        DocDescriptor d;
        const Bytes bytes = read(L::slotOffset(base(), n), DocDescriptor::kSize);
        std::copy(bytes.begin(), bytes.end(), d.mutableBytes().begin());
        return d;
    }
    // Stores the descriptor with whatever CRC it carries. A test that wants a later check to find
    // the damage passes it through resealed first, or the descriptor CRC is what gets reported.
    void setDescriptor(std::uint32_t n, const DocDescriptor& d) const {
        write(L::slotOffset(base(), n), Bytes(d.bytes().begin(), d.bytes().end()));
    }
    // Offset and length come from the descriptor now in the file, so data has to be fetched before
    // a patch moves the offset.
    Bytes data(std::uint32_t n) const {
        const DocDescriptor d = descriptor(n);
        return read(static_cast<std::int64_t>(d.dataOffset()), d.dataLength());
    }
    // Writes where the descriptor points and does not compare lengths. Documents lie back to back,
    // so the new bytes must be as many as the old or they run into the next document.
    void setData(std::uint32_t n, const Bytes& bytes) const {
        write(static_cast<std::int64_t>(descriptor(n).dataOffset()), bytes);
    }
    // Returns a copy of the state region; a change to it reaches the file only through setState.
    ArchiveState state() const {
        const Bytes bytes = read(L::kStateAt, L::kStateSize);
        ArchiveState::Image image{};
        std::copy(bytes.begin(), bytes.end(), image.begin());
        return ArchiveState(image);
    }
    void setState(const ArchiveState& state) const {
        write(L::kStateAt, Bytes(state.bytes().begin(), state.bytes().end()));
    }
    // The whole file is taken, which lets a test show that not one byte changed, wherever it lies.
    Bytes whole() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

// The descriptor with its CRC made to fit again, as a forger would.
DocDescriptor resealed(DocDescriptor d) {
    // The descriptor was passed by value, so the caller's keeps its old CRC. This has to come
    // after the other setters: a field set later would no longer agree with the CRC.
    d.setDescriptorCrc(d.computeDescriptorCrc());
    return d;
}

// Gives each test its own board with the same nine documents and a second shift still open. The
// numbers, sums and names expected below all come from that day.
class FrArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checked here and not in a constructor because a fatal failure in SetUp keeps the test
        // body from running on a half-built journal.
        ASSERT_TRUE(journal.ok());
        ASSERT_TRUE(journal.shopDay());
    }

    // Runs verify with all the side files. The EEPROM already gives the device key, so --key
    // cannot be among the further arguments: the tool refuses the two together.
    ToolRun verify(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"verify",    journal.archivePath(),
                                         "--eeprom",  journal.eepromPath(),
                                         "--storage", journal.storagePath()};
        args.insert(args.end(), more.begin(), more.end());
        return runTool(args);
    }

    JournalBuilder journal;
    // Has to stay below journal, since members are initialised in the order of declaration and the
    // path comes from it.
    ArchivePatch patch{journal.archivePath()};
};

TEST_F(FrArchiveTest, AJournalTheRegisterWroteVerifiesWithEveryFileAndLeavesItUnchanged) {
    // Taken before the run, so that the comparison at the end shows that verify only reads the
    // archive.
    const Bytes before = patch.whole();
    const ToolRun run = verify();
    EXPECT_EQ(run.exit, frarchive::kExitOk) << run.out << run.err;
    EXPECT_TRUE(run.hasLine("verify: 9 documents checked", "no discrepancies")) << run.out;
    // With an empty part this rules out every note, so each check had the file it needs and none
    // was passed over.
    EXPECT_FALSE(run.hasLine("note:", "")) << run.out;
    EXPECT_TRUE(patch.whole() == before);

    // The key alone checks the signs as well.
    const ToolRun withKey =
        runTool({"verify", journal.archivePath(), "--key", toHex(journal.deviceKey())});
    EXPECT_EQ(withKey.exit, frarchive::kExitOk) << withKey.out;
    // Only the note on signs is ruled out. Without --storage the note on the internal storage
    // still has its reason.
    EXPECT_FALSE(withKey.hasLine("note: fiscal signs", "")) << withKey.out;
}

// A check that lacks its input is told as a note and leaves the exit code at 0, so that a bare
// archive can be verified as far as it goes.
TEST_F(FrArchiveTest, WithoutTheKeyOrStorageVerifySaysWhatItCouldNotCheck) {
    const ToolRun run = runTool({"verify", journal.archivePath()});
    EXPECT_EQ(run.exit, frarchive::kExitOk) << run.out;
    EXPECT_TRUE(run.hasLine("note: fiscal signs and check values not checked", "--key")) << run.out;
    EXPECT_TRUE(run.hasLine("note: internal storage not checked", "--storage")) << run.out;
}

// One way to damage the archive and the line it must lead to. The text in what also becomes the
// test's name, so two cases must differ in more than punctuation.
struct Damage {
    const char* what;
    // Takes a const patch because the patch object itself does not change, only the file it names.
    std::function<void(const ArchivePatch&)> apply;
    std::uint32_t document;  // 0: the archive as a whole
    // Has to appear in the same output line as the document's number.
    const char* reported;
};

class DamageTest : public FrArchiveTest, public ::testing::WithParamInterface<Damage> {};

// Applies one damage to a sound journal and expects the report to name the right document. The
// closing line must still count nine documents, so a discrepancy does not end the run early.
TEST_P(DamageTest, IsReportedWithItsDocumentAndFailsTheRun) {
    GetParam().apply(patch);
    const ToolRun run = verify();
    EXPECT_EQ(run.exit, frarchive::kExitDiscrepancy) << run.out;
    // The colon and space after the number keep document 1 from matching a line about document 10.
    const std::string start = GetParam().document == 0
                                  ? std::string("archive: ")
                                  : "document " + std::to_string(GetParam().document) + ": ";
    EXPECT_TRUE(run.hasLine(start, GetParam().reported)) << run.out;
    // The cut-off word fits both one discrepancy and several. It would fit "no discrepancies" as
    // well, so it is the exit code above that shows something was found.
    EXPECT_TRUE(run.hasLine("verify: 9 documents checked", "discrepanc")) << run.out;
}

// Document 3 is the first sale, 4 the cash in, 5 the cash out, 6 the sale
// return, 9 the open shift's card sale.
INSTANTIATE_TEST_SUITE_P(
    Journal, DamageTest,
    ::testing::Values(Damage{"flipped data byte",
                             [](const ArchivePatch& p) {
                                 Bytes data = p.data(3);
                                 // One bit changes and the length stays, so the records still
                                 // parse and only the CRC kept in the descriptor disagrees.
                                 data[23] ^= 0x01;  // in the cashier's name
                                 p.setData(3, data);
                             },
                             3, "data CRC"},
                      Damage{"descriptor byte without its CRC",
                             [](const ArchivePatch& p) {
                                 DocDescriptor d = p.descriptor(4);
                                 // Adding 1 yields an int, hence the cast. The descriptor goes
                                 // back without being resealed, which is the damage meant here.
                                 d.setCashier(static_cast<std::uint8_t>(d.cashier() + 1));
                                 p.setDescriptor(4, d);
                             },
                             4, "descriptor CRC"},
                      Damage{"wrong fiscal sign, CRCs made to fit",
                             [](const ArchivePatch& p) {
                                 DocDescriptor d = p.descriptor(5);
                                 Bytes data = p.data(5);
                                 // Any other value would do; one more than the real sign is
                                 // certain to be wrong.
                                 const std::uint32_t forged = d.fiscalSign() + 1;
                                 // The sign record is the base header's fifth.
                                 std::size_t at = 1;
                                 // Each record is a two-byte tag, a two-byte length and then the
                                 // value, so a record with a 4-byte value moves the position on by
                                 // 8. Four steps from offset 1 lead to the fifth record.
                                 for (int record = 0; record < 4; ++record) {
                                     at += 4u + le::get16(data.data() + at + 2);
                                 }
                                 // If the base header's order changes, this stops the case instead
                                 // of overwriting some other record. It leaves only the lambda, so
                                 // the file stays as it was and the test fails.
                                 ASSERT_EQ(le::get16(data.data() + at), tag::kFiscalSign);
                                 le::put32(data.data() + at + 4, forged);
                                 // The sign is kept twice, in the data and in the descriptor. Both
                                 // get the forged value, so comparing the two finds nothing and
                                 // only a calculation with the key does.
                                 d.setFiscalSign(forged);
                                 // Computed after the sign was put into the data, and before the
                                 // descriptor is resealed, so both CRCs fit and cannot be what is
                                 // reported.
                                 d.setDataCrc(Crc16::of(data));
                                 p.setData(5, data);
                                 p.setDescriptor(5, resealed(d));
                             },
                             5, "fiscal sign"},
                      Damage{"shift block receipt count off by one",
                             [](const ArchivePatch& p) {
                                 ArchiveState state = p.state();
                                 CounterBlock shift = state.shiftBlock();
                                 // The getter's result is a copy, so the block has to be put back
                                 // into the state and the state into the file. The open shift
                                 // holds one receipt, document 9, so the count becomes 2.
                                 shift.setReceiptCount(shift.receiptCount() + 1);
                                 state.setShiftBlock(shift);
                                 p.setState(state);
                             },
                             9,
                             "shift block differs from the documents: receipt count 2, expected 1"},
                      Damage{"section total off by a kopeck",
                             [](const ArchivePatch& p) {
                                 ArchiveState state = p.state();
                                 SectionTotals sales = state.sectionTotals(0);
                                 // Sums are in kopecks, so adding 1 is the smallest difference
                                 // there can be. Index 2 is what the report calls section 2, and
                                 // totals 0 are those of sales.
                                 sales.setSum(2, sales.sum(2) + 1);
                                 state.setSectionTotals(0, sales);
                                 p.setState(state);
                             },
                             9, "section 2 sale total"},
                      Damage{"broken number sequence",
                             [](const ArchivePatch& p) {
                                 DocDescriptor d = p.descriptor(6);
                                 // Resealed with number 7 in the slot of document 6, the
                                 // descriptor passes its own CRC; only its place in the table
                                 // gives it away.
                                 d.setNumber(7);
                                 p.setDescriptor(6, resealed(d));
                             },
                             6, "its slot holds number 7"},
                      Damage{"data not back to back",
                             [](const ArchivePatch& p) {
                                 DocDescriptor d = p.descriptor(4);
                                 // Document 4's data should begin where document 3's ends. One
                                 // byte further leaves a gap, which has to be reported as such and
                                 // not as a broken descriptor.
                                 d.setDataOffset(d.dataOffset() + 1);
                                 p.setDescriptor(4, resealed(d));
                             },
                             4, "data at offset"},
                      Damage{"closing magic",
                             [](const ArchivePatch& p) {
                                 // The magic belongs to no document, so the report is expected
                                 // under the archive as a whole.
                                 p.write(L::kClosingMagicAt, {0, 0, 0, 0});
                             },
                             0, "magic at offset 16777216"},
                      Damage{"registration copy changed",
                             [](const ArchivePatch& p) {
                                 ArchiveState state = p.state();
                                 RegData reg = state.regData();
                                 // Only the copy in the state changes. Document 1, the
                                 // registration, still holds the address it was stored with, so
                                 // the difference is reported there.
                                 reg.setSettlementAddress("Tula");
                                 state.setRegData(reg);
                                 p.setState(state);
                             },
                             1, "address of settlement"}),
    [](const ::testing::TestParamInfo<Damage>& param) {
        std::string name = param.param.what;
        for (char& c : name) {
            // Test names may hold only letters, digits and underscores, so a comma and a space
            // become two underscores. The cast is needed because isalnum is undefined for negative
            // char values.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(FrArchiveTest, AnotherRegistersKeyFailsEverySignWithItsDocument) {
    // 32 hexadecimal digits make the 16 bytes the option asks for, so the command line is accepted
    // and the run gets as far as the signs.
    const ToolRun run = runTool({"verify", journal.archivePath(), "--key", std::string(32, '0')});
    EXPECT_EQ(run.exit, frarchive::kExitDiscrepancy);
    EXPECT_TRUE(run.hasLine("archive: the factory record", "does not verify")) << run.out;
    // Every document must be named, not just the first: a wrong key does not stop the run.
    for (std::uint32_t n = 1; n <= 9; ++n) {
        EXPECT_TRUE(run.hasLine("document " + std::to_string(n) + ": fiscal sign", "")) << n;
    }
}

// Lets the writes of a store through up to its intent record and one write
// of the new state; then the power is gone.
class CutAfterIntent : public platform::WriteFaults {
  public:
    // Counts writes in three states. Before the intent record all pass; the write with the
    // intent's offset and size passes and allows one more; after that one every write fails with
    // EIO and stores no byte. The path is ignored, so from the intent on a write to any file
    // counts.
    Verdict beforeWrite(std::string_view, std::int64_t offset, std::size_t count) override {
        if (writesLeft_ == 0) {
            return {0, EIO};
        }
        if (writesLeft_ > 0) {
            --writesLeft_;
        } else if (offset == L::kIntentAt && count == L::kIntentSize) {
            writesLeft_ = 1;
        }
        return {count, 0};
    }

  private:
    // -1 until the intent record is seen, then 1, then 0 for good. The check for 0 comes first, so
    // the count cannot fall back to -1 and let writes through again.
    int writesLeft_ = -1;
};

TEST_F(FrArchiveTest, AStoreCutOffBeforeItsCommitIsReportedAsPendingAndLeftOut) {
    {
        CutAfterIntent cut;
        // Declared after cut, so it is taken down first and the hook does not outlive the object
        // it calls. The block ends before verify runs, with writes working again.
        const platform::ScopedWriteFaults installed(cut);
        // The failed answer shows that the cut fell inside the store. Had it succeeded, document
        // 10 would be an ordinary one.
        EXPECT_NE(journal.cashIn(777), StatusCode::kOk);
    }
    // The cut left the new document's slot, data and part of its state.
    ASSERT_EQ(patch.descriptor(10).number(), 10u);
    const ToolRun run = verify();
    // An unfinished store is not damage: it gets a note, the exit code stays 0 and the count stays
    // at nine.
    EXPECT_EQ(run.exit, frarchive::kExitOk) << run.out;
    EXPECT_TRUE(run.hasLine("note: pending store of document 10", "")) << run.out;
    EXPECT_TRUE(run.hasLine("verify: 9 documents checked", "no discrepancies")) << run.out;
}

TEST_F(FrArchiveTest, TheInternalStorageMustHoldExactlyTheReportsWithTheirTotals) {
    const std::string storage = journal.storagePath();
    const std::uintmax_t size = std::filesystem::file_size(storage);
    ASSERT_EQ(size, 2u * 470);  // the registration and the shift close

    // A record's totals changed: the shift close's receipt count.
    {
        std::fstream io(storage, std::ios::binary | std::ios::in | std::ios::out);
        // Byte 556 of the file: past the first record of 470 bytes, at byte 86 of the second,
        // which belongs to document 7. The count there was 2, and the 9 written next is what the
        // report must show.
        io.seekp(470 + 64 + 22);
        io.put(9);
    }
    const ToolRun changed = verify();
    EXPECT_EQ(changed.exit, frarchive::kExitDiscrepancy);
    EXPECT_TRUE(changed.hasLine("document 7: its internal storage record's totals differ",
                                "receipt count 9"))
        << changed.out;

    // The last record missing: what the next start appends.
    std::filesystem::resize_file(storage, 470);
    const ToolRun behind = verify();
    EXPECT_EQ(behind.exit, frarchive::kExitOk) << behind.out;
    EXPECT_TRUE(
        behind.hasLine("note: the internal storage lacks the last 1 reports", "documents 7 to 7"))
        << behind.out;
}

// Documents 10 and 11 finish the first card, and the new one begins at 12 without them. Its totals
// can be checked only from the last shift close in the internal storage: with it three documents
// verify, without it the totals are left out with a note, and a storage that disagrees is a
// discrepancy.
TEST_F(FrArchiveTest, ALaterCardIsCheckedFromTheTotalsItWasCreatedWith) {
    ASSERT_EQ(journal.receipt(0, 1, 6000, 0), 0);
    ASSERT_EQ(journal.shiftClose(), 0);  // document 11
    ASSERT_TRUE(journal.newCard());
    // The last number of the old card becomes the base of the new one, which is why documents 12
    // to 14 are the three counted below.
    ASSERT_EQ(patch.base(), 11u);
    ASSERT_EQ(journal.registration("OOO Vasilek"), 0);  // 12, carrying the period before
    ASSERT_EQ(journal.shiftOpen(), 0);
    ASSERT_EQ(journal.receipt(0, 2, 20000, 0), 0);

    const ToolRun run = verify();
    EXPECT_EQ(run.exit, frarchive::kExitOk) << run.out;
    EXPECT_TRUE(run.hasLine("verify: 3 documents checked", "no discrepancies")) << run.out;

    const ToolRun withoutStorage =
        runTool({"verify", journal.archivePath(), "--eeprom", journal.eepromPath()});
    EXPECT_EQ(withoutStorage.exit, frarchive::kExitOk) << withoutStorage.out;
    EXPECT_TRUE(withoutStorage.hasLine("note: totals not checked", "after document 11"))
        << withoutStorage.out;

    // A storage whose last shift close tells another story than the one the
    // card was created from.
    {
        std::fstream io(journal.storagePath(), std::ios::binary | std::ios::in | std::ios::out);
        // Byte 1010: two records of 470 are skipped, the registration and the first shift close.
        // The third is document 11, the last report before the card was changed.
        io.seekp(2 * 470 + 64 + 6);  // the second shift close's cash in total
        io.put(1);
    }
    const ToolRun wrongStorage = verify();
    EXPECT_EQ(wrongStorage.exit, frarchive::kExitDiscrepancy) << wrongStorage.out;
    // The report falls on document 12 because that registration carries the totals of the period
    // before and can be held against the storage.
    EXPECT_TRUE(
        wrongStorage.hasLine("document 12: the totals of the period before", "cash in total"))
        << wrongStorage.out;
}

TEST_F(FrArchiveTest, ListGivesOneLinePerDocumentFromTheDescriptors) {
    const ToolRun all = runTool({"list", journal.archivePath()});
    ASSERT_EQ(all.exit, frarchive::kExitOk) << all.err;
    const std::vector<std::string> lines = all.lines();
    // With the heading at index 0, the line of document n is simply lines[n].
    ASSERT_EQ(lines.size(), 10u);  // a heading and 9 documents
    const DocDescriptor third = patch.descriptor(3);
    // Ten digits and the closing zero. The largest 32-bit number, 4294967295, has ten digits, so
    // the sign always fits.
    char sign[11];
    std::snprintf(sign, sizeof sign, "%010u", third.fiscalSign());
    std::istringstream row(lines[3]);
    std::string number, type, date, time, shift, cashier, fiscalSign, size;
    // Splits at spaces, so date and time are two fields. This works for a receipt; a type name of
    // two words would move every later field by one.
    row >> number >> type >> date >> time >> shift >> cashier >> fiscalSign >> size;
    EXPECT_EQ(number, "3");
    EXPECT_EQ(type, "receipt");
    EXPECT_EQ(shift, "1");
    EXPECT_EQ(cashier, "3");
    EXPECT_EQ(fiscalSign, sign);
    EXPECT_EQ(size, std::to_string(third.dataLength()));

    const ToolRun range =
        runTool({"list", journal.archivePath(), "--from", "4", "--to", "5", "--json"});
    ASSERT_EQ(range.exit, frarchive::kExitOk);
    // Both bounds belong to the range, so 4 to 5 gives two rows.
    const nlohmann::json rows = nlohmann::json::parse(range.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["number"], 4);
    EXPECT_EQ(rows[0]["type name"], "cash in");
    EXPECT_EQ(rows[1]["type name"], "cash out");
    // The sign is a string in JSON, padded to ten digits, so leading zeros are kept; reading a
    // number as a string here would throw.
    EXPECT_EQ(rows[1]["fiscal sign"].get<std::string>().size(), 10u);
}

TEST_F(FrArchiveTest, ShowDecodesTheRecordsAndPrintsTheDocument) {
    const ToolRun run = runTool({"show", journal.archivePath(), "3"});
    ASSERT_EQ(run.exit, frarchive::kExitOk) << run.err;
    EXPECT_TRUE(run.hasLine("document 3: receipt", "")) << run.out;
    // 50.00, 50.01 and 50.02 add up to 150.03. The leading spaces are part of the match, and the
    // records inside an item are indented further.
    EXPECT_TRUE(run.hasLine("  total: 150.03", "")) << run.out;
    EXPECT_TRUE(run.hasLine("  11040 document number: 3", "")) << run.out;
    EXPECT_TRUE(run.hasLine("  11059 item:", "")) << run.out;
    EXPECT_TRUE(run.hasLine("    11030 name: \"Milk\"", "")) << run.out;
    EXPECT_TRUE(run.hasLine("    11043 line total: 50.02", "")) << run.out;
    char sign[11];
    std::snprintf(sign, sizeof sign, "%010u", patch.descriptor(3).fiscalSign());
    // The item's name is also among the decoded records, so the search is limited to what follows
    // this heading. Without the heading, substr throws and the test fails.
    const std::string printed = run.out.substr(run.out.find("print text:"));
    EXPECT_NE(printed.find("Milk"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string("ФП ") + sign), std::string::npos) << printed;

    const ToolRun missing = runTool({"show", journal.archivePath(), "10"});
    // A number outside the archive has the exit code of an unreadable file, not of a wrong command
    // line, and the message gives the range that can be asked for.
    EXPECT_EQ(missing.exit, frarchive::kExitUnreadable);
    EXPECT_NE(missing.err.find("no document 10 in this archive (documents 1 to 9)"),
              std::string::npos)
        << missing.err;
}

// A stored name that holds terminal commands (as an earlier firmware took
// them): the text and CSV outputs show them escaped, JSON as JSON escapes.
TEST_F(FrArchiveTest, ControlBytesOfStoredTextsAreShownEscaped) {
    // The literal is split after \x07 because a hexadecimal escape takes every hex digit that
    // follows, and the a of "an" is one.
    const std::string hostile =
        "Iv\x1b]0;owned\x07"
        "an\x7f";
    // Has to be set before the cash in, which stores the name in document 10.
    journal.setCashierName(hostile);
    ASSERT_EQ(journal.cashIn(100), 0);
    const std::string shown = "Iv\\x1b]0;owned\\x07an\\x7f";
    // Looks for the three control bytes themselves, so an output passes only if none of them came
    // through.
    const auto raw = [](const std::string& out) {
        return out.find_first_of("\x1b\x07\x7f") != std::string::npos;
    };

    const ToolRun show = runTool({"show", journal.archivePath(), "10"});
    ASSERT_EQ(show.exit, frarchive::kExitOk) << show.err;
    EXPECT_FALSE(raw(show.out)) << show.out;
    EXPECT_TRUE(show.hasLine("  cashier         3 " + shown, "")) << show.out;
    EXPECT_TRUE(show.hasLine("  11021 cashier name: \"" + shown + "\"", "")) << show.out;

    const ToolRun csv = runTool({"export", journal.archivePath(), "--csv"});
    ASSERT_EQ(csv.exit, frarchive::kExitOk) << csv.err;
    EXPECT_FALSE(raw(csv.out)) << csv.out;
    // A heading and ten documents. Index 10 is therefore the document with the odd name.
    ASSERT_EQ(csv.lines().size(), 11u);
    EXPECT_NE(csv.lines()[10].find(",3," + shown + ","), std::string::npos) << csv.lines()[10];

    const ToolRun json = runTool({"export", journal.archivePath(), "--json"});
    ASSERT_EQ(json.exit, frarchive::kExitOk) << json.err;
    // Only the escape byte is looked for: JSON requires escapes for characters below 0x20, and
    // 0x7F may stand as it is.
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
    EXPECT_NE(json.out.find("Iv\\u001b]0;owned\\u0007"
                            "an"),
              std::string::npos);
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 10u);
    // Parsed again, the name equals the stored one byte for byte, so the escaping loses nothing.
    EXPECT_EQ(rows[9]["cashier name"], hostile);
}

// A fresh board's EEPROM holds 0xFF bytes where the serial goes: that is a
// record not yet set, not another register's.
TEST_F(FrArchiveTest, AnEepromWithoutASerialIsANoteNotADiscrepancy) {
    constexpr std::int64_t kSerialAt = 2;  // in the factory record, the EEPROM's first bytes
    {
        std::fstream eeprom(journal.eepromPath(), std::ios::binary | std::ios::in | std::ios::out);
        eeprom.seekp(kSerialAt);
        const std::string erased(ModelData::kSerialWidth, '\xFF');
        // Only the serial's bytes are overwritten and the file keeps its size. The device key is
        // still in it, so the signs are checked as usual and the nine documents pass.
        eeprom.write(erased.data(), static_cast<std::streamsize>(erased.size()));
    }
    const ToolRun run = verify();
    EXPECT_EQ(run.exit, frarchive::kExitOk) << run.out << run.err;
    EXPECT_TRUE(run.hasLine("note: the EEPROM's factory record is not set", "serial not set"))
        << run.out;
    EXPECT_TRUE(run.hasLine("verify: 9 documents checked", "no discrepancies")) << run.out;
}

TEST_F(FrArchiveTest, ExportGivesEveryDocumentWithItsTotals) {
    const ToolRun csv = runTool({"export", journal.archivePath(), "--csv"});
    ASSERT_EQ(csv.exit, frarchive::kExitOk) << csv.err;
    const std::vector<std::string> lines = csv.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].substr(0, 22), "number,type,date and t");
    // The sale: three lines of 50.00, 50.01 and 50.02, VAT 20 % within.
    EXPECT_NE(lines[3].find(",receipt,"), std::string::npos) << lines[3];
    // The commas on both sides make this match whole fields, so 1150.03 or 150.031 would not pass.
    EXPECT_NE(lines[3].find(",0,1,150.03,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find(",cash in,"), std::string::npos);
    // Takes all that follows the last comma, so the last column has to be exactly this amount.
    EXPECT_EQ(lines[4].substr(lines[4].rfind(',') + 1), "150.00");

    const ToolRun json = runTool({"export", journal.archivePath(), "--json"});
    ASSERT_EQ(json.exit, frarchive::kExitOk);
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 9u);
    // Rows count from 0, so document n is rows[n - 1]: 2 is the sale, 6 the shift close and 8 the
    // card sale.
    EXPECT_EQ(rows[2]["items"].size(), 3u);
    EXPECT_EQ(rows[2]["items"][1]["section"], 2);
    EXPECT_EQ(rows[8]["cashless"], "100.01");
    // The sale and the sale return both count as receipts; cash in and cash out do not.
    EXPECT_EQ(rows[6]["shift totals"]["receipt count"], 2);
    // 150.03 of the sale, 150.00 in, 40.00 out, 50.00 back for the return.
    EXPECT_EQ(rows[6]["shift totals"]["cash balance"], "210.03");
}

// A command line that must be refused, with the whole error text expected. The archive's path is
// known only once the fixture has made its board, hence the placeholder.
struct BadCommandLine {
    std::vector<std::string> args;  // "A" stands for the archive
    const char* err;
};

class CommandLineTest : public FrArchiveTest,
                        public ::testing::WithParamInterface<BadCommandLine> {};

// The error output is compared in full and the normal output must be empty, so a refused command
// has printed nothing of the archive. Any change to a message has to be made in the table below as
// well.
TEST_P(CommandLineTest, IsAUsageErrorThatNamesWhatIsWrong) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        arg = arg == "A" ? journal.archivePath() : arg;
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exit, frarchive::kExitUsage);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.out, "");
}

// Some cases sit on an edge. 4294967296 is one more than a 32-bit number can hold and must not
// wrap to 0; -3 is taken as the NUMBER argument and not as an option; 0102 is proper hexadecimal
// but only two bytes. The file E does not exist here, and the answer is still a usage error, since
// the options are judged before files are opened.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        BadCommandLine{{}, "fr_archive: no command given (see fr_archive --help)\n"},
        BadCommandLine{{"frob", "A"}, "fr_archive: unknown command frob (see fr_archive --help)\n"},
        BadCommandLine{{"list"}, "fr_archive: ARCHIVE is required (see fr_archive list --help)\n"},
        BadCommandLine{{"list", "A", "--bogus"},
                       "fr_archive: unknown option --bogus (see fr_archive list --help)\n"},
        BadCommandLine{{"list", "A", "--from"},
                       "fr_archive: --from needs a value (see fr_archive list --help)\n"},
        BadCommandLine{{"list", "A", "--to", "x"},
                       "fr_archive: --to: takes a document number, not 'x' (see fr_archive list "
                       "--help)\n"},
        BadCommandLine{{"list", "A", "--to", "4294967296"},
                       "fr_archive: --to: takes a document number, not '4294967296' (see "
                       "fr_archive list --help)\n"},
        BadCommandLine{{"list", "A", "B"},
                       "fr_archive: unexpected argument B (see fr_archive list --help)\n"},
        BadCommandLine{{"show", "A"},
                       "fr_archive: NUMBER is required (see fr_archive show --help)\n"},
        BadCommandLine{{"show", "A", "-3"},
                       "fr_archive: NUMBER: takes a document number, not '-3' (see fr_archive "
                       "show --help)\n"},
        BadCommandLine{{"verify", "A", "--key", "0102"},
                       "fr_archive: --key: needs the 16-byte device key as 32 hexadecimal digits "
                       "(see fr_archive verify --help)\n"},
        BadCommandLine{
            {"verify", "A", "--key", "00112233445566778899aabbccddeeff", "--eeprom", "E"},
            "fr_archive: --key and --eeprom both give the device key; give one (see "
            "fr_archive verify --help)\n"},
        BadCommandLine{{"export", "A"},
                       "fr_archive: give one of --csv and --json (see fr_archive export --help)\n"},
        BadCommandLine{{"export", "A", "--csv", "--json"},
                       "fr_archive: give one of --csv and --json (see fr_archive export "
                       "--help)\n"}));

TEST_F(FrArchiveTest, OptionsTakeTheirUsualForms) {
    // --opt=value, and -- before an argument; a leading zero is decimal,
    // as the register prints numbers, never octal.
    const ToolRun range =
        runTool({"list", "--from=07", "--to", "010", "--json", "--", journal.archivePath()});
    ASSERT_EQ(range.exit, frarchive::kExitOk) << range.err;
    const nlohmann::json rows = nlohmann::json::parse(range.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["number"], 7);
    EXPECT_EQ(rows[2]["number"], 9);
    // As octal this would be document 8, which exists, and the run would succeed. The error about
    // document 10 shows that the number was read as decimal.
    const ToolRun shown = runTool({"show", journal.archivePath(), "010"});
    EXPECT_EQ(shown.exit, frarchive::kExitUnreadable);
    EXPECT_NE(shown.err.find("no document 10 in this archive"), std::string::npos) << shown.err;
}

TEST_F(FrArchiveTest, FilesThatCannotBeReadAreNamed) {
    // path() gives the name on the host, which the tool needs, while writeFile below takes the
    // name on the board. The same 100 bytes serve first as an archive and then as an EEPROM, each
    // too short for its own reason.
    const std::string shortFile = journal.board().path("/nv/short");
    journal.board().writeFile("/nv/short", Bytes(100, 0));
    const ToolRun tooShort = runTool({"verify", shortFile});
    EXPECT_EQ(tooShort.exit, frarchive::kExitUnreadable);
    EXPECT_NE(tooShort.err.find("100 bytes, shorter than an archive's fixed region"),
              std::string::npos)
        << tooShort.err;
    const ToolRun badEeprom = runTool({"verify", journal.archivePath(), "--eeprom", shortFile});
    EXPECT_EQ(badEeprom.exit, frarchive::kExitUnreadable);
    EXPECT_NE(badEeprom.err.find("4096 bytes, this one 100"), std::string::npos) << badEeprom.err;
    const ToolRun missing = runTool({"list", journal.board().path("/nv/none")});
    EXPECT_EQ(missing.exit, frarchive::kExitUnreadable);
    // This is the system's own text for a file that does not exist, so the tool must pass on the
    // reason and not just the failure.
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
}

TEST_F(FrArchiveTest, HelpIsGivenForTheToolAndEachCommand) {
    // Expected word for word in the help of the tool and of every command, so a new exit code has
    // to be added here too.
    const char* const exitCodes =
        "Exit codes:\n"
        "   0  done (verify: no discrepancies)\n"
        "   1  verify found discrepancies\n"
        "   2  wrong command line\n"
        "   3  a file cannot be read or holds no such document\n";
    struct Case {
        std::vector<std::string> args;
        const char* usage;
        // Some of these contain a line break, so they also fix where the help text wraps.
        const char* tells;  // what the command does, from its own help
    };
    // Help wins over whatever else is on the line: list, show and export are asked without the
    // arguments they require, and verify with its archive given. Each must exit with 0 and leave
    // the error output empty.
    for (const Case& c : {
             Case{{"--help"}, "Usage: fr_archive [OPTIONS] COMMAND", "without ever writing it"},
             Case{{"list", "--help"},
                  "Usage: fr_archive list [OPTIONS] ARCHIVE",
                  "--from and --to\nbound the document numbers"},
             Case{{"show", "-h"},
                  "Usage: fr_archive show [OPTIONS] ARCHIVE NUMBER",
                  "every record of its\ndata decoded"},
             Case{{"verify", journal.archivePath(), "--help"},
                  "Usage: fr_archive verify [OPTIONS] ARCHIVE",
                  "A store cut off before its"},
             Case{{"export", "--help", "--csv"},
                  "Usage: fr_archive export [OPTIONS] ARCHIVE",
                  "CSV with one row per document"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exit, frarchive::kExitOk) << c.usage;
        EXPECT_NE(run.out.find(c.usage), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.tells), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(exitCodes), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
