#pragma once

#include "tools/frhost/hostclient.h"
#include "tools/simboard/cardimage.h"
#include "tools/simboard/machineboard.h"
#include "tools/simboard/machineroot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// The device build on an emulated board, in a fresh board root of its own,
// with a host client on its line. FISCAL_MACHINE_BIN_DIR names the device
// build's programs and FISCAL_MACHINE_KEY the key its updater was built for
// (scripts/test.sh sets both); the Debian parts come from the shared cache.
class MachineRegister {
  public:
    static bool available() { return !binDir().empty() && !keyFile().empty(); }
    static std::string binDir() { return environment("FISCAL_MACHINE_BIN_DIR"); }
    static std::string keyFile() { return environment("FISCAL_MACHINE_KEY"); }

    MachineRegister() {
        // A fixture's member is made before its test can skip.
        if (!available()) {
            return;
        }
        char pattern[] = "/tmp/fiscal-machine-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            ADD_FAILURE() << "cannot make a board root";
            return;
        }
        root_ = made;
        simboard::MachineMakeOptions options;
        options.binDir = binDir();
        options.keyFile = keyFile();
        std::string error;
        made_ = simboard::MachineRoot::make(root_, options, error);
        EXPECT_TRUE(made_) << error;
    }

    ~MachineRegister() {
        client_.close();
        board_.reset();
        std::error_code ec;
        if (!root_.empty() && std::getenv("FISCAL_MACHINE_KEEP") == nullptr) {
            std::filesystem::remove_all(root_, ec);
        }
    }

    // Boots the board and opens the host line once the register answers.
    bool powerOn(const simboard::MachineStartOptions& options = simboard::MachineStartOptions()) {
        client_.close();
        board_.reset();
        if (!made_) {
            return false;
        }
        board_ = std::make_unique<simboard::MachineBoard>(root_);
        std::string error;
        if (!board_->start(options, error)) {
            ADD_FAILURE() << error << "\n" << consoleTail();
            return false;
        }
        if (!client_.open(board_->hostPort(), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        client_.setTimeoutMs(0);
        return true;
    }

    // qemu is killed at once: the guest's unwritten pages go with it.
    void cutPower() {
        client_.close();
        if (board_) {
            board_->cutPower();
        }
        board_.reset();
    }

    // The same from inside a call (the client's hook): the client stays
    // open, and its call ends with no answer.
    void cutPowerNow() {
        if (board_) {
            board_->cutPower();
        }
    }

    // The board's files as an auditor copies them: the card with mtools,
    // /nv/ with debugfs, the EEPROM's file, laid out as a board root.
    std::string exportFiles(const std::string& name) {
        const std::string directory = root_ + "/export-" + name;
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
        std::string error;
        EXPECT_TRUE(machine().exportBoardFiles(directory, error)) << error;
        return directory;
    }

    std::optional<simboard::CardImage::Check> checkCard() {
        std::string error;
        std::optional<simboard::CardImage::Check> check =
            simboard::CardImage(machine().card()).check(error);
        EXPECT_TRUE(check) << error;
        return check;
    }

    simboard::MachineRoot machine() const { return simboard::MachineRoot(root_); }
    simboard::MachineBoard& board() { return *board_; }
    frhost::HostClient& client() { return client_; }
    const std::string& root() const { return root_; }

    std::string paperPath(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/receipt-%04d.txt", n);
        return root_ + "/paper" + name;
    }
    int cutsSoFar() const {
        int cuts = 0;
        while (std::filesystem::exists(paperPath(cuts + 1))) {
            ++cuts;
        }
        return cuts;
    }

    std::string consoleTail() const {
        const std::string text = readFile(machine().consoleLog());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    static std::string environment(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    std::string root_;
    bool made_ = false;
    std::unique_ptr<simboard::MachineBoard> board_;
    frhost::HostClient client_;
};

}  // namespace testing_support
