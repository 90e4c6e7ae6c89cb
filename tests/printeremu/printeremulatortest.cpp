#include "tests/printeremu/registerside.h"
#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/printeremucli.h"
#include "tools/printeremu/printeremulator.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::RegisterSide;
using testing::TempDir;

// Long enough for any loaded machine to answer; a silent printer is given
// the register's own wait and a little more.
constexpr auto kAnswerWait = 2000ms;
// A silent case spends this wait in full, since only a poll that runs out shows silence, so it is
// kept short.
constexpr auto kSilenceWait = 300ms;

class EmulatorOnPty : public ::testing::Test {
  protected:
    void startEmulator(Strictness strictness = Strictness::lenient, int baud = kDefaultBaud) {
        PrinterEmulatorOptions options;
        options.baud = baud;
        options.paperDirectory = root.path() / "paper";
        options.paperWidthMm = 80;
        options.strictness = strictness;
        options.conditionFile = boardConditionFilePath(root.str());
        options.log = [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.emplace_back(line);
        };
        emulator = std::make_unique<PrinterEmulator>(options);
        const EmuStatus started = emulator->start();
        ASSERT_TRUE(started) << started.message();
        ASSERT_FALSE(emulator->devicePath().empty());
    }

    // Sends bytes and waits until the emulator has dealt with all of them.
    void print(RegisterSide& line, std::string_view bytes) {
        // waitForBytes() is given the running total of all print() calls, not the size of this
        // one: after "first\n\x1bi" (8 bytes) and "second\n\x1bi" (9 bytes) it waits for 17.
        sent += bytes.size();
        ASSERT_TRUE(line.send(bytes));
        ASSERT_TRUE(emulator->waitForBytes(sent, kAnswerWait));
    }

    // The status query, counted with the bytes sent so that a later wait
    // for them covers every byte.
    std::optional<std::uint8_t> query(RegisterSide& line, std::chrono::milliseconds wait) {
        sent += 2;
        return line.queryStatus(wait);
    }

    // Members are destroyed in reverse order, so log and logMutex go before the emulator whose
    // callback uses them. Stopping here, while they still exist, keeps that callback from touching
    // dead objects. It also runs after a failed ASSERT. Tests that stop the emulator themselves
    // cause a second stop(), which must therefore do no harm.
    void TearDown() override {
        if (emulator) {
            emulator->stop();
        }
    }

    std::string paper(const char* name) const { return readFile(root.path() / "paper" / name); }

    // Declared first and so destroyed last: the directory outlives the emulator that writes into
    // it.
    TempDir root;
    std::unique_ptr<PrinterEmulator> emulator;
    std::uint64_t sent = 0;
    std::mutex logMutex;
    std::vector<std::string> log;
};

struct StatusCase {
    const char* name;
    PrinterCondition condition;
    // Empty when the printer must not answer at all.
    std::optional<std::uint8_t> answer;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

// EmulatorOnPty already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class EmulatorStatus : public EmulatorOnPty, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(EmulatorStatus, AnswersTheQueryWithTheSensorBitsOfItsCondition) {
    startEmulator();
    emulator->setCondition(GetParam().condition);
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    const auto wait = GetParam().answer ? kAnswerWait : kSilenceWait;
    EXPECT_EQ(query(line, wait), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    All, EmulatorStatus,
    ::testing::Values(StatusCase{"Ready", {PrinterState::ready, std::nullopt}, 0x00},
                      StatusCase{"NearEnd", {PrinterState::paperNearEnd, std::nullopt}, 0x03},
                      StatusCase{"PaperOut", {PrinterState::paperOut, std::nullopt}, 0x0F},
                      StatusCase{"Silent", {PrinterState::silent, std::nullopt}, std::nullopt},
                      StatusCase{"RawPaperEndOnly", {PrinterState::ready, 0x0C}, 0x0C},
                      StatusCase{"RawPaperEndWithOneNearEndBit", {PrinterState::ready, 0x0E}, 0x0E},
                      StatusCase{"RawOnePaperEndBit", {PrinterState::ready, 0x04}, 0x04}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_F(EmulatorOnPty, FollowsTheStateCommandWhileRunning) {
    testing::makeBoardLayout(root.path());
    startEmulator();
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    EXPECT_EQ(query(line, kAnswerWait), 0x00);

    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runPrinterEmuCli({"state", root.str(), "near-end"}, out, err), kExitOk);
    EXPECT_EQ(query(line, kAnswerWait), 0x03);
    ASSERT_EQ(runPrinterEmuCli({"state", root.str(), "silent"}, out, err), kExitOk);
    EXPECT_EQ(query(line, kSilenceWait), std::nullopt);
    ASSERT_EQ(runPrinterEmuCli({"state", root.str(), "0x0C"}, out, err), kExitOk);
    EXPECT_EQ(query(line, kAnswerWait), 0x0C);
    // The latest change wins, whichever way it came.
    emulator->setState(PrinterState::ready);
    EXPECT_EQ(query(line, kAnswerWait), 0x00);
}

TEST_F(EmulatorOnPty, NothingReachesThePaperWhileThePaperIsOut) {
    startEmulator();
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());

    print(line, "first\n\x1bi");
    emulator->setState(PrinterState::paperOut);
    print(line, "second\n\x1bi");
    EXPECT_EQ(query(line, kAnswerWait), 0x0F);
    emulator->setState(PrinterState::ready);
    print(line, "third\n\x1bi");

    EXPECT_EQ(paper("receipt-0001.txt"), "first\n");
    EXPECT_EQ(paper("receipt-0002.txt"), "third\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "paper" / "receipt-0003.txt"));
}

TEST_F(EmulatorOnPty, ASilentPrinterPrintsNothingAndComesBackFresh) {
    startEmulator();
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());

    // Sets a print style before the silence. It has to be forgotten by the time the printer is
    // ready again, or "kept" would not come out as plain text.
    print(line, "\x1b!\x08");
    emulator->setState(PrinterState::silent);
    // print() returns only after these bytes are dealt with, so they meet the silent state and not
    // the ready state set next.
    print(line, "lost\n\x1bi");
    emulator->setState(PrinterState::ready);
    print(line, "kept\n\x1bi");

    EXPECT_EQ(paper("receipt-0001.txt"), "kept\n") << "power-on style, not bold";
}

TEST_F(EmulatorOnPty, TheRegisterMayCloseAndReopenTheLine) {
    startEmulator();
    {
        RegisterSide first(emulator->devicePath());
        ASSERT_TRUE(first.isOpen());
        print(first, "before\n");
    }
    RegisterSide again(emulator->devicePath());
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(query(again, kAnswerWait), 0x00);
    print(again, "after\n");
    emulator->stop();
    EXPECT_EQ(paper("current.txt"), "before\nafter\n");
    EXPECT_FALSE(emulator->failure());
}

// 9600 bit/s: about a millisecond a byte, long beside any scheduling delay.
TEST_F(EmulatorOnPty, APacedLineTakesBytesAndAnswersNoSoonerThanTheWireCarriesThem) {
    constexpr int kBaud = 9600;
    startEmulator(Strictness::lenient, kBaud);
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    std::string text;
    for (char letter : {'a', 'b', 'c', 'd', 'e'}) {
        text += std::string(39, letter) + "\n";
    }
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / kBaud);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(line.send(text));
    sent += text.size();
    // The answer to a query behind the text waits for the text, the query
    // and its own byte on the way back.
    EXPECT_EQ(query(line, kAnswerWait + 300ms), 0x00);
    const auto answered = std::chrono::steady_clock::now() - start;
    EXPECT_GE(answered, byteTime * static_cast<long>(text.size() + 3));
    ASSERT_TRUE(emulator->waitForBytes(sent, kAnswerWait));
    EXPECT_EQ(emulator->bytesAnswered(), 1u);
    emulator->stop();
    EXPECT_EQ(paper("current.txt"), text) << "pacing changes no byte";
}

TEST_F(EmulatorOnPty, StopKeepsALineThatWaitsForItsLineFeed) {
    startEmulator();
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    print(line, "unfinished");
    // The text has had no line feed, so it is still pending. stop() must write it out and end the
    // line, which is why the file holds one "\n" more than was sent.
    emulator->stop();
    EXPECT_EQ(paper("current.txt"), "unfinished\n");
}

TEST_F(EmulatorOnPty, StrictModeRecordsAnUnknownCommandAsAFailure) {
    startEmulator(Strictness::strict);
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    print(line, "ok\n");
    EXPECT_FALSE(emulator->failure());
    print(line, "\x1bz");
    const std::optional<std::string> failure = emulator->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "offset 3: unknown command 1B 7A, skipped");
    EXPECT_EQ(query(line, kAnswerWait), 0x00) << "still answers";
}

TEST_F(EmulatorOnPty, LenientModeOnlyLogs) {
    startEmulator();
    RegisterSide line(emulator->devicePath());
    ASSERT_TRUE(line.isOpen());
    print(line, "\x1bz");
    EXPECT_FALSE(emulator->failure());
    std::lock_guard<std::mutex> lock(logMutex);
    // Comparing the whole log also proves that the two bytes give a single entry: "z" is skipped
    // with its escape byte and not reported on its own.
    EXPECT_EQ(log, std::vector<std::string>{"offset 0: unknown command 1B 7A, skipped"});
}

TEST(EmulatorStart, FailsClearlyWhenThePaperCannotBeKeptOrStartedTwice) {
    TempDir root;
    // A file where the directory should go makes opening the paper fail, and start() must pass
    // that reason on.
    std::ofstream(root.path() / "paper") << "a file, not a directory";
    PrinterEmulatorOptions options;
    options.paperDirectory = root.path() / "paper";
    options.log = [](std::string_view) {};
    PrinterEmulator blocked(options);
    const EmuStatus started = blocked.start();
    EXPECT_FALSE(started);
    EXPECT_NE(started.message().find("paper directory"), std::string::npos) << started.message();
    EXPECT_FALSE(blocked.isRunning());

    // Needs another path, as the first one is still taken by the file. With a start that works,
    // the refusal of the second start() can only come from the emulator already running.
    options.paperDirectory = root.path() / "paper2";
    PrinterEmulator running(options);
    ASSERT_TRUE(running.start());
    EXPECT_FALSE(running.start());
}

}  // namespace
}  // namespace printeremu
