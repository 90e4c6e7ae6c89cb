/*
 * Checks the text side of PaperStore: printed lines collect in current.txt, and each cut turns
 * them into the next numbered receipt. The tests print through printText, cut, and read the files
 * back from a temporary directory while the store is still open, so they also show that output
 * reaches the disk at once.
 */
#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/paperstore.h"

#include <fstream>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

using testing::readFile;
using testing::TempDir;

// A line of text alone, as the text paper sees it.
EmuStatus printText(PaperStore& store, std::string_view text) {
    static const std::vector<LineCell> kNoCells;
    return store.printLine(PrintedLine{text, kNoCells, Alignment::left, CharStyle{}, 0});
}

class PaperStoreTest : public ::testing::Test {
  protected:
    // Opens the store without options, so no fonts are passed in. Files a test wants the store to
    // find must be written before this call.
    std::unique_ptr<PaperStore> openStore() {
        std::string error;
        std::unique_ptr<PaperStore> store = PaperStore::open(dir.path() / "paper", error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    std::filesystem::path paper(const char* name) const { return dir.path() / "paper" / name; }

    TempDir dir;
};

TEST_F(PaperStoreTest, EachCutMakesTheNextReceiptAndTheRestStaysCurrent) {
    std::unique_ptr<PaperStore> store = openStore();
    ASSERT_TRUE(printText(*store, "first"));
    ASSERT_TRUE(printText(*store, "ИТОГ"));
    // Visible before any cut: nothing printed waits in memory.
    EXPECT_EQ(readFile(paper("current.txt")), "first\nИТОГ\n");
    ASSERT_TRUE(store->cut());
    ASSERT_TRUE(printText(*store, "second"));
    ASSERT_TRUE(store->cut());
    ASSERT_TRUE(printText(*store, "after"));

    EXPECT_EQ(readFile(paper("receipt-0001.txt")), "first\nИТОГ\n");
    EXPECT_EQ(readFile(paper("receipt-0002.txt")), "second\n");
    EXPECT_EQ(readFile(paper("current.txt")), "after\n");
}

TEST_F(PaperStoreTest, ContinuesAfterTheHighestReceiptAndKeepsUnfinishedPaper) {
    std::filesystem::create_directories(dir.path() / "paper");
    std::ofstream(paper("receipt-0002.txt")) << "old two\n";
    std::ofstream(paper("receipt-0007.txt")) << "old seven\n";
    std::ofstream(paper("current.txt")) << "left over\n";
    // Matches the receipt prefix but has no number, so it must not disturb the search for the
    // highest one.
    std::ofstream(paper("receipt-notes.txt")) << "not a receipt\n";

    std::unique_ptr<PaperStore> store = openStore();
    ASSERT_TRUE(printText(*store, "new"));
    ASSERT_TRUE(store->cut());

    EXPECT_EQ(readFile(paper("receipt-0007.txt")), "old seven\n");
    // Numbering goes on from the highest number, 7, and does not fill the gap after 2. The
    // unfinished line of the earlier run comes before the new one.
    EXPECT_EQ(readFile(paper("receipt-0008.txt")), "left over\nnew\n");
}

TEST_F(PaperStoreTest, ACutOfBlankPaperIsAnEmptyReceipt) {
    std::unique_ptr<PaperStore> store = openStore();
    ASSERT_TRUE(store->cut());
    ASSERT_TRUE(store->cut());
    // Two cuts in a row use two numbers even though nothing was printed.
    EXPECT_TRUE(std::filesystem::exists(paper("receipt-0002.txt")));
    EXPECT_EQ(std::filesystem::file_size(paper("receipt-0001.txt")), 0u);
}

TEST_F(PaperStoreTest, APaperDirectoryThatCannotBeMadeIsAnError) {
    // A regular file stands where the parent directory would have to be, so creating the paper
    // directory fails whatever the user's permissions are.
    std::ofstream(dir.path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(PaperStore::open(dir.path() / "file" / "paper", error));
    EXPECT_NE(error.find("cannot create paper directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace printeremu
