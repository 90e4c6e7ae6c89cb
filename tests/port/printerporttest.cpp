/*
 * Checks how PrinterPort turns a printer's status byte, silence or a blocked line into return
 * codes (0, 53 for not responding, 54 for paper out) and FrStatus flags. The first tests talk to
 * an emulated printer from a shared fixture. The later ones use ScriptedPrinter, whose thread
 * answers status queries over a pseudo-terminal or leaves the line unread, to produce late answers
 * and stalled writes. The flags are process-wide, so the tests that build their own port reset
 * them before and after.
 */
#include "devices/printerport.h"
#include "state/frstatus.h"
#include "tools/printeremu/printeremulator.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/emulatedprinterfixture.h"
#include "support/processstate.h"
#include "support/ptyfixture.h"
#include "support/testboard.h"

namespace {

using printeremu::PrinterState;

using PrinterPortTest = testing_support::EmulatedPrinterFixture;

// flags lists only the printer flags expected after the check; the test adds the SD card flag
// itself.
struct StatusCase {
    std::uint8_t status;
    int answer;
    std::uint16_t flags;
};

class PrinterStatusTest : public PrinterPortTest,
                          public ::testing::WithParamInterface<StatusCase> {};

// The three printer flags are set beforehand, so a case with flags 0 proves that the check clears
// them. The SD card flag must survive, since it does not belong to the printer.
TEST_P(PrinterStatusTest, SensorBitsBecomeAnswerAndFlags) {
    FrStatus::putFlags(FrStatus::kPrinterNotResponding | FrStatus::kPaperNearEnd |
                       FrStatus::kPaperOut | FrStatus::kSdCardPresent);
    emulator_->setRawStatus(GetParam().status);
    EXPECT_EQ(port_->checkPrinter(), GetParam().answer);
    EXPECT_EQ(FrStatus::getFlags(), GetParam().flags | FrStatus::kSdCardPresent);
}

// Both bits of a pair must be set to count: 0x03 means near end and 0x0C means out, while 0x01 and
// 0x04 alone mean nothing. In 0x0E the low pair is only half set, so only paper out is reported;
// 0x0F reports both.
INSTANTIATE_TEST_SUITE_P(
    Sensors, PrinterStatusTest,
    ::testing::Values(StatusCase{0x00, 0, 0}, StatusCase{0x03, 0, FrStatus::kPaperNearEnd},
                      StatusCase{0x0C, 54, FrStatus::kPaperOut},
                      StatusCase{0x0E, 54, FrStatus::kPaperOut},
                      StatusCase{0x0F, 54, FrStatus::kPaperOut | FrStatus::kPaperNearEnd},
                      StatusCase{0x04, 0, 0}, StatusCase{0x01, 0, 0}));

// Five rounds of 200 + 100 ms come to about 1500 ms, and the lower bound of 1400 leaves some
// slack. Ten bytes are five queries of two bytes. Once the printer answers again, the next check
// must clear the flag by itself.
TEST_F(PrinterPortTest, SilentPrinterCostsFiveQueriesThenAnswers53) {
    emulator_->setState(PrinterState::silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_->checkPrinter(), 53);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kPrinterNotResponding));
    ASSERT_TRUE(emulator_->waitForBytes(10, std::chrono::milliseconds(1000)));
    EXPECT_EQ(emulator_->bytesHandled(), 10u);  // five status queries, nothing else
    // Each round waits 200 ms for the answer and 100 ms after it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));

    emulator_->setState(PrinterState::ready);
    EXPECT_EQ(port_->checkPrinter(), 0);
    EXPECT_FALSE(FrStatus::testFlags(FrStatus::kPrinterNotResponding));
}

// The byte counts add up to 14 for the reset, 15 for the print and 6 for feed and cut, 35 in all.
// Waiting for them keeps the emulator from being stopped before the last bytes reach it.
TEST_F(PrinterPortTest, ResetSendsTheSetupOnceThePrinterAnswers) {
    EXPECT_EQ(port_->resetPrinter(), 0);
    EXPECT_EQ(port_->print({'A', 'B', '\n'}), 0);
    EXPECT_EQ(port_->feedAndCut(), 0);
    // reset 2, query 2, setup 10; setup 10, text 3, query 2; feed and cut 6
    ASSERT_TRUE(emulator_->waitForBytes(35, std::chrono::milliseconds(2000)));
    emulator_->stop();
    std::ifstream paper(paper_ / "receipt-0001.txt");
    std::string text((std::istreambuf_iterator<char>(paper)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("AB"), std::string::npos) << text;
    EXPECT_FALSE(emulator_->failure().has_value());
}

// The second print reports the paper state of that moment, not the good result of the first.
TEST_F(PrinterPortTest, PaperPulledOutBetweenTwoPrints) {
    EXPECT_EQ(port_->print({'1', '\n'}), 0);
    emulator_->setState(PrinterState::paperOut);
    EXPECT_EQ(port_->print({'2', '\n'}), 54);
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kPaperOut));
}

// The total of exactly two bytes shows that sendRaw adds neither the setup nor the status query
// that print sends with its text, and that the empty call put nothing on the line.
TEST_F(PrinterPortTest, RawBytesGoOutUnchangedAndEmptyIsNothing) {
    EXPECT_EQ(port_->sendRaw({}), 0);
    EXPECT_EQ(port_->sendRaw({'x', '\n'}), 0);
    ASSERT_TRUE(emulator_->waitForBytes(2, std::chrono::milliseconds(1000)));
    EXPECT_EQ(emulator_->bytesHandled(), 2u);
}

// The path cannot be opened, so there is nothing to wait for: the check must return well before
// the 1.5 seconds that a silent printer costs.
TEST(PrinterPortClosed, UnopenedLineAnswers53AtOnce) {
    testing_support::resetProcessState();
    testing_support::TestBoard board;
    platform::ScopedBoard scoped{board};
    PrinterPort port("/nonexistent/ttyS0");
    port.ensureOpen();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.checkPrinter(), 53);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kPrinterNotResponding));
    EXPECT_EQ(port.print({'x'}), 53);
    testing_support::resetProcessState();
}

// A printer played by the test on a pseudo-terminal: it answers every status
// query at once with the status byte it is given, or reads nothing at all.
class ScriptedPrinter {
  public:
    // Without the thread the line stays open but nobody empties it, so a writer blocks once the
    // terminal's buffer is full.
    explicit ScriptedPrinter(bool reads = true) {
        if (reads) {
            thread_ = std::thread([this] { answerQueries(); });
        }
    }
    // The thread uses the other members, so it is joined before they go. Its reads wait 20 ms at
    // most, which lets it notice stop_ soon.
    ~ScriptedPrinter() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const testing_support::PtyEnd& line() const { return pty_; }
    // Closes the test's end, so that a write stuck on the line fails.
    void hangUp() { pty_.hangUp(); }
    void setStatus(std::uint8_t status) { status_ = status; }

    // An answer that a query of an earlier check got too late: on the line,
    // ready to be read, before the next check starts.
    void leaveLateAnswer(std::uint8_t status) const {
        // Polling the slave side waits until the byte can be read there without taking it off the
        // line.
        pty_.write({status});
        pollfd pfd{pty_.slave(), POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    }

  private:
    void answerQueries() {
        // Kept across reads, so a query whose two bytes arrive in separate reads is still
        // recognised.
        std::uint8_t previous = 0;
        while (!stop_) {
            for (std::uint8_t byte : pty_.read(64, 20)) {
                if (previous == 0x1B && byte == 0x76) {
                    pty_.write({status_.load()});
                }
                previous = byte;
            }
        }
    }

    testing_support::PtyEnd pty_;
    // Atomic because the test thread sets it while the printer thread reads it.
    std::atomic<std::uint8_t> status_{0x00};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Gives each test a board and cleared flags but no printer; the tests compare the whole flag word,
// so nothing may be left from an earlier one.
class ScriptedPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::resetProcessState(); }
    void TearDown() override { testing_support::resetProcessState(); }

    testing_support::TestBoard board_;
    platform::ScopedBoard scoped_{board_};
};

// late is the byte already waiting on the line, now the one sent in reply to the check's own
// query.
struct LateAnswerCase {
    std::uint8_t late;
    std::uint8_t now;
    int answer;
    std::uint16_t flags;
};

// The conversion to int prints the bytes as numbers; as std::uint8_t they would come out as
// characters.
void PrintTo(const LateAnswerCase& c, std::ostream* os) {
    *os << "late " << int{c.late} << ", now " << int{c.now};
}

class LateAnswerTest : public ScriptedPrinterTest,
                       public ::testing::WithParamInterface<LateAnswerCase> {};

// The check answers with the printer's state now, never with the answer to a
// query that an earlier check gave up on.
TEST_P(LateAnswerTest, CheckReadsTheAnswerToItsOwnQuery) {
    ScriptedPrinter printer;
    ASSERT_TRUE(printer.line().ok());
    PrinterPort port(printer.line().slaveName());
    port.ensureOpen();
    ASSERT_TRUE(port.isOpen());
    printer.setStatus(GetParam().now);
    // Left only after the port is open, so opening the line cannot be what discards the byte; the
    // check itself has to.
    printer.leaveLateAnswer(GetParam().late);
    EXPECT_EQ(port.checkPrinter(), GetParam().answer);
    EXPECT_EQ(FrStatus::getFlags(), GetParam().flags);
}

// Each pair tells the two bytes apart. Taking the late 0x00 in the first case would give 0 instead
// of 54, and the late 0x0F in the second would give 54 instead of 0. In the third the answer is 0
// either way, and only the near-end flag shows which byte was used.
INSTANTIATE_TEST_SUITE_P(StaleByteOnTheLine, LateAnswerTest,
                         ::testing::Values(LateAnswerCase{0x00, 0x0C, 54, FrStatus::kPaperOut},
                                           LateAnswerCase{0x0F, 0x00, 0, 0},
                                           LateAnswerCase{0x00, 0x03, 0, FrStatus::kPaperNearEnd}));

// Runs op on its own thread; a generous bound far above the stall limit, so
// that a write without limit fails the test instead of hanging it.
template <typename Op>
int withinBound(Op op, ScriptedPrinter& printer) {
    // The async policy forces a real thread; a deferred call would run only inside get(), where no
    // bound applies.
    auto result = std::async(std::launch::async, op);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the printer write did not give up";
        // Makes the blocked write fail, so that get() below can return. The failure is already
        // recorded, whatever op then gives back.
        printer.hangUp();
    }
    return result.get();
}

// send is a plain function pointer, which the lambdas in the table convert to because they capture
// nothing.
struct StallCase {
    const char* name;
    int (*send)(PrinterPort& port, const Bytes& bytes);
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class LineStallTest : public ScriptedPrinterTest,
                      public ::testing::WithParamInterface<StallCase> {};

// Nothing is ever read, so the write can only end by the port's own stall limit. The result must
// be the same 53 and flag as for a printer that does not answer queries.
TEST_P(LineStallTest, LineThatTakesNothingCountsAsNotResponding) {
    ScriptedPrinter printer(/*reads=*/false);
    ASSERT_TRUE(printer.line().ok());
    PrinterPort port(printer.line().slaveName());
    port.ensureOpen();
    ASSERT_TRUE(port.isOpen());
    // Far more than a pseudo-terminal buffers.
    const Bytes document(256 * 1024, 'x');
    EXPECT_EQ(withinBound([&] { return GetParam().send(port, document); }, printer), 53);
    EXPECT_EQ(FrStatus::getFlags(), FrStatus::kPrinterNotResponding);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LineStallTest,
    ::testing::Values(
        StallCase{"print", [](PrinterPort& port, const Bytes& b) { return port.print(b); }},
        StallCase{"sendRaw", [](PrinterPort& port, const Bytes& b) { return port.sendRaw(b); }}),
    [](const ::testing::TestParamInfo<StallCase>& caseInfo) { return caseInfo.param.name; });

// The limit is on a pause, not on the whole write: a slow printer that keeps
// taking bytes gets the whole document.
TEST_F(ScriptedPrinterTest, SlowLineThatKeepsTakingGetsEveryByte) {
    ScriptedPrinter printer(/*reads=*/false);
    ASSERT_TRUE(printer.line().ok());
    PrinterPort port(printer.line().slaveName());
    port.ensureOpen();
    ASSERT_TRUE(port.isOpen());
    constexpr std::size_t kChunk = 8 * 1024;
    constexpr auto kPause = std::chrono::milliseconds(700);
    constexpr int kChunks = 8;
    // Eight pauses of 700 ms make 5600 ms. Were that below the limit, a port that wrongly timed
    // the whole write would pass as well.
    static_assert(kChunks * kPause.count() > PrinterPort::kWriteStallMs,
                  "the pauses must add up to more than the stall limit");
    const Bytes document(kChunks * kChunk, 'y');
    // Takes at most one chunk after each pause, so the writer keeps making progress but never
    // quickly. The comparison at the end also catches bytes that were lost or reordered.
    std::thread reader([&] {
        Bytes got;
        while (got.size() < document.size()) {
            std::this_thread::sleep_for(kPause);
            const Bytes chunk = printer.line().read(kChunk, 200);
            if (chunk.empty()) {
                break;  // the writer gave up
            }
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(got, document);
    });
    EXPECT_EQ(withinBound([&] { return port.sendRaw(document); }, printer), 0);
    // Joined only after the write has returned, as the reader may still be collecting bytes that
    // the terminal has buffered.
    reader.join();
    EXPECT_FALSE(FrStatus::testFlags(FrStatus::kPrinterNotResponding));
}

}  // namespace
