// The block printer on a real pseudo-terminal with the printer emulator on
// the other end: what is left out after a failure, and whose status counts.

#include "codec/statuscode.h"
#include "devices/printerport.h"
#include "tools/printeremu/printeremulator.h"
#include "workers/blockprinter.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/emulatedprinterfixture.h"

namespace {

using printeremu::PrinterState;

Bytes text(const std::string& line) {
    return toBytes(line + "\n");
}

using BlockPrinterTest = testing_support::EmulatedPrinterFixture;

// Each print waits for the printer's answer, so what the emulator has handled
// when a call returns is all that call sent.
TEST_F(BlockPrinterTest, StopsAfterTheFirstRefusedBlockWithItsStatus) {
    BlockPrinter report(*port_);
    std::vector<std::string> ran;
    std::uint64_t afterFirst = 0;
    report.print(text("first"))
        .then([&] {
            ran.push_back("pull the paper");
            afterFirst = emulator_->bytesHandled();
            emulator_->setState(PrinterState::paperOut);
            return StatusCode::kOk;
        })
        .print(text("other"))
        .then([&] {
            ran.push_back("after the refusal");
            return StatusCode::kOk;
        })
        .print(text("third"))
        .printUnchecked(text("fourth"));

    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.status(), StatusCode::kPaperOut);
    EXPECT_EQ(ran, std::vector<std::string>{"pull the paper"});
    // The refused block went out as the first did; nothing after it.
    EXPECT_EQ(emulator_->bytesHandled(), 2 * afterFirst);
    const std::string printed = paper();
    EXPECT_NE(printed.find("first"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("third"), std::string::npos) << printed;
}

TEST_F(BlockPrinterTest, AFailedStepEndsTheReportWithItsStatus) {
    BlockPrinter report(*port_);
    std::uint64_t afterStep = 0;
    report.print(text("heading"))
        .then([] { return StatusCode::kArchiveFault; })
        .then([&] {
            afterStep = 1;
            return StatusCode::kOk;
        })
        .print(text("totals"));
    EXPECT_EQ(report.status(), StatusCode::kArchiveFault);
    EXPECT_EQ(afterStep, 0u);
    const std::string printed = paper();
    EXPECT_NE(printed.find("heading"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("totals"), std::string::npos) << printed;
}

// A piece between blocks is not looked at: the next block's answer is the
// one that counts, here a printer that has its paper back.
TEST_F(BlockPrinterTest, AnUncheckedPieceLeavesTheStatusToTheNextBlock) {
    BlockPrinter report(*port_);
    emulator_->setState(PrinterState::paperOut);
    report.printUnchecked(text("lost"))
        .then([&] {
            emulator_->setState(PrinterState::ready);
            return StatusCode::kOk;
        })
        .print(text("block"))
        .printUnchecked(text("line"))
        .print(text("end"));
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.status(), StatusCode::kOk);
    const std::string printed = paper();
    EXPECT_EQ(printed.find("lost"), std::string::npos) << printed;
    EXPECT_NE(printed.find("block\nline\nend"), std::string::npos) << printed;
}

}  // namespace
