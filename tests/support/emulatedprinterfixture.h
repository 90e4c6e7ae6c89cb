#pragma once

#include "devices/printerport.h"
#include "tools/printeremu/printeremulator.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/processstate.h"
#include "support/testboard.h"

namespace testing_support {

// The printer port on a real pseudo-terminal with the printer emulator on
// the other end, as on the simulated board; the paper goes to a directory
// of the test's own.
class EmulatedPrinterFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProcessState();
        paper_ = std::filesystem::temp_directory_path() /
                 ("printer-" + std::to_string(::getpid()) + "-" +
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
        port_.reset();
        emulator_.reset();
        std::filesystem::remove_all(paper_);
        resetProcessState();
    }

    // What reached the paper, once the emulator has stopped.
    std::string paper() {
        emulator_->stop();
        std::ifstream in(paper_ / "current.txt", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    TestBoard board_;
    platform::ScopedBoard scoped_{board_};
    std::filesystem::path paper_;
    std::unique_ptr<printeremu::PrinterEmulator> emulator_;
    std::unique_ptr<PrinterPort> port_;
};

}  // namespace testing_support
