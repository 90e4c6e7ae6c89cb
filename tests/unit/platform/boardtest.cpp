#include "platform/boardfile.h"
#include "platform/sim/simulatedboard.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/tempboard.h"

namespace {

using platform::BoardFile;
using testing_support::TempBoard;

std::string mountTable() {
    std::ifstream in("/proc/self/mounts");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SimulatedBoardTest : public ::testing::Test {
  protected:
    void insertCard() const {
        std::filesystem::create_directories(board.root() + "/dev");
        board.writeFile(platform::kCardDevicePath, {});
    }
    void pullCard() const {
        std::filesystem::remove(board.path(platform::kCardDevicePath));
        std::filesystem::remove(board.path(platform::SimulatedBoard::kCardMountRecordPath));
    }

    TempBoard board;
};

TEST_F(SimulatedBoardTest, SettingTheClockTakesEffectAtOnceAndSurvivesARestart) {
    const std::int64_t target = 1900000000;  // 2030, far from the PC's clock
    ASSERT_TRUE(board.setClock(target));

    EXPECT_LE(std::abs(board.nowSeconds() - target), 2);
    // The PC's own clock is where it was.
    EXPECT_LT(static_cast<std::int64_t>(std::time(nullptr)), target - 1000000);

    const platform::SimulatedBoard restarted(board.root());
    EXPECT_LE(std::abs(restarted.nowSeconds() - target), 2);
}

TEST_F(SimulatedBoardTest, MountingNeedsTheCardAndLeavesThePcMountTableAlone) {
    const std::string before = mountTable();
    EXPECT_FALSE(board.cardInserted());
    EXPECT_FALSE(board.mountCard());
    EXPECT_FALSE(board.cardMounted());
    EXPECT_FALSE(board.cardAvailableBytes().has_value());

    insertCard();
    EXPECT_TRUE(board.cardInserted());
    EXPECT_FALSE(board.cardMounted()) << "inserted is not mounted";
    ASSERT_TRUE(board.mountCard());
    EXPECT_TRUE(board.cardMounted());
    EXPECT_TRUE(board.cardAvailableBytes().has_value());
    EXPECT_EQ(mountTable(), before);
}

TEST_F(SimulatedBoardTest, APulledCardFailsEveryAccessEvenThroughAnOpenFile) {
    insertCard();
    ASSERT_TRUE(board.mountCard());
    BoardFile file = BoardFile::open("/mnt/sd/JOURNAL", BoardFile::Mode::Create);
    ASSERT_TRUE(file.isOpen());
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(file.writeAt(0, bytes, sizeof bytes));

    pullCard();
    std::uint8_t back[4] = {};
    EXPECT_FALSE(file.writeAt(4, bytes, sizeof bytes));
    EXPECT_EQ(file.error(), EIO);
    EXPECT_FALSE(file.readAt(0, back, sizeof back));
    EXPECT_FALSE(file.size().has_value());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(BoardFile::exists("/mnt/sd/JOURNAL"));
    EXPECT_FALSE(BoardFile::open("/mnt/sd/JOURNAL", BoardFile::Mode::Read).isOpen());
    // Files off the card are untouched by it.
    EXPECT_TRUE(BoardFile::open("/nv/FR_SETTINGS", BoardFile::Mode::Create).isOpen());

    // Back in and mounted again, the card shows what was written before.
    insertCard();
    ASSERT_TRUE(board.mountCard());
    BoardFile again = BoardFile::open("/mnt/sd/JOURNAL", BoardFile::Mode::Read);
    ASSERT_TRUE(again.readAt(0, back, sizeof back));
    EXPECT_EQ(back[3], 4);
}

TEST_F(SimulatedBoardTest, ACardOfSetCapacityFillsUpCountingSparseFilesWhole) {
    insertCard();
    ASSERT_TRUE(board.mountCard());
    board.writeFile(platform::SimulatedBoard::kCardCapacityPath, {'1', '0', '0', '0', '0'});

    BoardFile file = BoardFile::open("/mnt/sd/JOURNAL", BoardFile::Mode::Create);
    const std::uint8_t byte = 7;
    // A byte at 8000 makes the file 8001 bytes long, all of them allocated.
    ASSERT_TRUE(file.writeAt(8000, &byte, 1));
    EXPECT_EQ(board.cardAvailableBytes(), std::optional<std::uint64_t>(10000 - 8001));

    // Rewriting inside the file needs no room; growing past the card does.
    EXPECT_TRUE(file.writeAt(0, &byte, 1));
    EXPECT_FALSE(file.writeAt(10000, &byte, 1));
    EXPECT_EQ(file.error(), ENOSPC);
    EXPECT_EQ(file.size(), std::optional<std::int64_t>(8001));
    EXPECT_TRUE(file.writeAt(9999, &byte, 1)) << "the last byte of the card";
    EXPECT_EQ(board.cardAvailableBytes(), std::optional<std::uint64_t>(0));
}

TEST_F(SimulatedBoardTest, NvCommandsActOnTheBoardRootAndTakePlainNamesOnly) {
    ASSERT_TRUE(board.touchNvFile("STORAGE.INT.LOCK"));
    EXPECT_TRUE(board.exists("/nv/STORAGE.INT.LOCK"));
    ASSERT_TRUE(board.removeNvFile("STORAGE.INT.LOCK"));
    EXPECT_FALSE(board.exists("/nv/STORAGE.INT.LOCK"));

    for (const char* name : {"", "..", "../sim", "A B", "A;touch X", "$(x)"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(board.touchNvFile(name));
        EXPECT_FALSE(board.removeNvFile(name));
    }
    EXPECT_TRUE(board.exists("/nv")) << "a refused name removes nothing";
}

// A plan that lets the writes through until the n-th, which reaches the file
// only in part.
class TornWrite : public platform::WriteFaults {
  public:
    TornWrite(int failingWrite, std::size_t bytesKept)
        : failingWrite_(failingWrite), kept_(bytesKept) {}
    Verdict beforeWrite(std::string_view, std::int64_t, std::size_t count) override {
        return ++writes_ == failingWrite_ ? Verdict{kept_, EIO} : Verdict{count, 0};
    }

  private:
    int failingWrite_;
    std::size_t kept_;
    int writes_ = 0;
};

TEST_F(SimulatedBoardTest, AWriteCutPartWayLeavesItsFirstBytesAndFails) {
    TornWrite plan(2, 3);
    const platform::ScopedWriteFaults installed(plan);
    BoardFile file = BoardFile::open("/nv/FILE", BoardFile::Mode::Create);
    const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(file.writeAt(0, bytes, sizeof bytes));
    EXPECT_FALSE(file.writeAt(6, bytes, sizeof bytes));
    EXPECT_EQ(file.error(), EIO);
    EXPECT_EQ(file.size(), std::optional<std::int64_t>(9));
}

}  // namespace
