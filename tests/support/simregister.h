#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

namespace testing_support {

// A simulated register in a fresh board root of its own, with a host client
// on its line. The root goes when the test ends.
class SimRegister {
public:
    explicit SimRegister(simboard::StartOptions options = {},
                         simboard::BoardLayout layout = noFlash()) {
        char pattern[] = "/tmp/fiscal-e2e-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            ADD_FAILURE() << "cannot make a board root";
            return;
        }
        root_ = made;
        std::string error;
        std::filesystem::remove(root_);
        if (!simboard::makeBoardRoot(root_, layout, error)) {
            ADD_FAILURE() << error;
            return;
        }
        board_ = std::make_unique<simboard::SimBoard>(root_, FISCAL_BIN_DIR);
        if (!board_->start(options, error)) {
            ADD_FAILURE() << error;
            return;
        }
        if (!client_.open(board_->hostPort(), error)) {
            ADD_FAILURE() << error;
        }
        client_.setTimeoutMs(3000);
    }

    ~SimRegister() {
        client_.close();
        board_.reset();
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    static simboard::BoardLayout noFlash() {
        simboard::BoardLayout layout;
        layout.flashPartitions.clear();
        return layout;
    }

    frhost::HostClient& client() { return client_; }
    simboard::SimBoard& board() { return *board_; }
    const std::string& root() const { return root_; }

    std::string log() const {
        std::ifstream in(board_->coreLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits until the register's log holds text.
    bool waitForLog(const std::string& text, int timeoutMs = 5000) const {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string root_;
    std::unique_ptr<simboard::SimBoard> board_;
    frhost::HostClient client_;
};

}  // namespace testing_support
