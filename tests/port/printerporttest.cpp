/*
 * Checks a printer port's answers, output and timing against an emulated printer. The fixture
 * starts the emulator and then opens the port on the emulator's device path, so bytes the port
 * writes reach the emulator and status bytes come back the same way. The tests compare the port's
 * return values, the FrStatus flags and the emulator's count of handled bytes. The flags are
 * global and outlive a test, so they are reset before and after it.
 */
#include "core/frstatus.h"
#include "print/printerport.h"
#include "tools/printeremu/printeremulator.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/testboard.h"

namespace {

using printeremu::PrinterState;

// The printer port on a real pseudo-terminal with the printer emulator on
// the other end, as on the simulated board.
class PrinterPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FrStatus::resetStatus();
        // The process id and the test name keep the paper of overlapping runs apart.
        paper_ = std::filesystem::temp_directory_path() /
                 ("printerport-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        printeremu::PrinterEmulatorOptions options;
        options.paperDirectory = paper_;
        options.log = [](std::string_view) {};
        emulator_ = std::make_unique<printeremu::PrinterEmulator>(options);
        ASSERT_TRUE(emulator_->start().isOk());
        port_ = std::make_unique<PrinterPort>(emulator_->devicePath());
        port_->ensureOpen();
        ASSERT_TRUE(port_->isOpen());
    }

    void TearDown() override {
        // The port is closed before the emulator it talks to goes away. Googletest runs TearDown
        // even after a failed ASSERT in SetUp, so port_ may still be null here, which reset
        // accepts.
        port_.reset();
        emulator_.reset();
        std::filesystem::remove_all(paper_);
        FrStatus::resetStatus();
    }

    // scoped_ is built from board_, so board_ must stay declared first; reverse destruction then
    // lets it outlive scoped_.
    testing_support::TestBoard board_;
    platform::ScopedBoard scoped_{board_};
    std::filesystem::path paper_;
    std::unique_ptr<printeremu::PrinterEmulator> emulator_;
    std::unique_ptr<PrinterPort> port_;
};

struct StatusCase {
    std::uint8_t status;
    int answer;
    std::uint16_t flags;
};

class PrinterStatusTest : public PrinterPortTest,
                          public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PrinterStatusTest, SensorBitsBecomeAnswerAndFlags) {
    // The three printer flags start out set, so a case passes only if the check clears the stale
    // ones. The SD card flag has nothing to do with the printer and must survive.
    FrStatus::putFlags(FrStatus::kPrinterNotResponding | FrStatus::kPaperNearEnd |
                       FrStatus::kPaperOut | FrStatus::kSdCardPresent);
    emulator_->setRawStatus(GetParam().status);
    EXPECT_EQ(port_->checkPrinter(), GetParam().answer);
    EXPECT_EQ(FrStatus::getFlags(), GetParam().flags | FrStatus::kSdCardPresent);
}

// Both bits of a pair must be set before a sensor counts: 0x03 gives near end and 0x0C gives paper
// out, while 0x01 or 0x04 alone gives nothing. In 0x0E the single low bit is ignored, so only
// paper out remains. Near end alone still answers 0.
INSTANTIATE_TEST_SUITE_P(
    Sensors, PrinterStatusTest,
    ::testing::Values(StatusCase{0x00, 0, 0}, StatusCase{0x03, 0, FrStatus::kPaperNearEnd},
                      StatusCase{0x0C, 54, FrStatus::kPaperOut},
                      StatusCase{0x0E, 54, FrStatus::kPaperOut},
                      StatusCase{0x0F, 54, FrStatus::kPaperOut | FrStatus::kPaperNearEnd},
                      StatusCase{0x04, 0, 0}, StatusCase{0x01, 0, 0}));

TEST_F(PrinterPortTest, SilentPrinterCostsFiveQueriesThenAnswers53) {
    emulator_->setState(PrinterState::silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_->checkPrinter(), 53);
    // Five rounds of 300 ms make 1500 ms, so the lower bound of 1400 leaves 100 ms of slack.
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

// print ends with a status query of its own, so the second call reports the missing paper without
// a separate checkPrinter.
TEST_F(PrinterPortTest, PaperPulledOutBetweenTwoPrints) {
    EXPECT_EQ(port_->print({'1', '\n'}), 0);
    emulator_->setState(PrinterState::paperOut);
    EXPECT_EQ(port_->print({'2', '\n'}), 54);
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kPaperOut));
}

TEST_F(PrinterPortTest, RawBytesGoOutUnchangedAndEmptyIsNothing) {
    EXPECT_EQ(port_->sendRaw({}), 0);
    EXPECT_EQ(port_->sendRaw({'x', '\n'}), 0);
    // A total of exactly two bytes shows that the empty call sent nothing and that sendRaw adds
    // neither setup nor status query.
    ASSERT_TRUE(emulator_->waitForBytes(2, std::chrono::milliseconds(1000)));
    EXPECT_EQ(emulator_->bytesHandled(), 2u);
}

TEST(PrinterPortClosed, UnopenedLineAnswers53AtOnce) {
    FrStatus::resetStatus();
    testing_support::TestBoard board;
    platform::ScopedBoard scoped{board};
    PrinterPort port("/nonexistent/ttyS0");
    port.ensureOpen();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.checkPrinter(), 53);
    // A silent printer costs at least 1400 ms, so staying under a second shows that a closed line
    // skips the query rounds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(FrStatus::testFlags(FrStatus::kPrinterNotResponding));
    EXPECT_EQ(port.print({'x'}), 53);
    FrStatus::resetStatus();
}

}  // namespace
