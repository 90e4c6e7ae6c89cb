#pragma once

#include "tests/support/targetprograms.h"
#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace testing_support {

// A simulated register in a fresh board root of its own, with a host client
// on its line. The root goes when the test ends.
class SimRegister {
  public:
    explicit SimRegister(simboard::StartOptions options = {},
                         simboard::BoardLayout layout = noFlash())
        : options_(options) {
        options_.launcher = programLauncher();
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
        start();
    }

    // Power off and on: the programs end and start again on the same board.
    void restart() {
        client_.close();
        board_.reset();
        start();
    }

    // The power fails at once: fiscal_core is killed (SIGKILL) wherever it
    // is, in the middle of a command or a write.
    void cutPower() {
        if (board_ == nullptr) {
            return;
        }
        simboard::ChildProcess& core = board_->core();
        if (core.pid() > 0) {
            ::kill(core.pid(), SIGKILL);
            core.wait();
        }
    }

    // Power on after a cut: the programs start again on the same board, and
    // this returns once the host link answers (the start-up paper is not
    // awaited); false when it never does.
    bool powerOn() {
        client_.close();
        board_.reset();
        return start(StartWait::Link);
    }

    // Power on after a cut for a line that another host holds (a service on
    // the board's line): nothing is awaited, since two hosts on one line
    // take each other's answers; the other host sees when it answers.
    bool powerOnForAnotherHost() {
        client_.close();
        board_.reset();
        return start(StartWait::Nothing);
    }

    // Powers on and cuts the power again after delayMs, in the middle of the
    // start-up or of whatever the register does then.
    void powerOnAndCutAfter(int delayMs) {
        client_.close();
        board_.reset();
        start(StartWait::Nothing);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        cutPower();
    }

    // Stops the board, so that a maintenance run may use the EEPROM alone.
    void powerOff() {
        client_.close();
        board_.reset();
    }

    // Runs fiscal_core with args in the board root to its end; its exit
    // status, with its standard output in out.
    int runCore(const std::vector<std::string>& args, std::string& out) {
        const std::string log = root_ + "/sim/maintenance.log";
        std::filesystem::remove(log);
        simboard::ChildProcess child;
        std::string error;
        if (!child.start(binDir() + "/fiscal_core", args, root_, log, error, options_.launcher)) {
            ADD_FAILURE() << error;
            return -1;
        }
        const int status = child.wait();
        out = readFile(log);
        return status;
    }

    Bytes eeprom() const {
        const std::string text = readFile(root_ + "/" + simboard::kEepromPath);
        return Bytes(text.begin(), text.end());
    }

    ~SimRegister() {
        client_.close();
        board_.reset();
        std::error_code ec;
        if (!root_.empty() && std::getenv("FISCAL_KEEP_BOARD") == nullptr)
            std::filesystem::remove_all(root_, ec);
    }

    static simboard::BoardLayout noFlash() {
        simboard::BoardLayout layout;
        layout.flashPartitions.clear();
        return layout;
    }

    frhost::HostClient& client() { return client_; }
    simboard::SimBoard& board() { return *board_; }
    const std::string& root() const { return root_; }

    std::string log() const { return readFile(board_->coreLogPath()); }

    // The pieces of paper cut since the board was made.
    int cutsSoFar() const {
        int cuts = 0;
        while (std::filesystem::exists(paperPath(cuts + 1))) {
            ++cuts;
        }
        return cuts;
    }
    // What the register printed at its last start (storage banner, welcome
    // receipt) comes before the paper of the test.
    int startUpCuts() const { return startUpCuts_; }
    std::string paperPath(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/receipt-%04d.txt", n);
        // The board's paper directory, also while the board is off.
        return root_ + "/paper" + name;
    }
    // The n-th piece of paper cut after the last start.
    std::string paperAfterStart(int n) const { return readFile(paperPath(startUpCuts_ + n)); }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits until the register's log holds text.
    bool waitForLog(const std::string& text, int timeoutMs = 5000) const {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    static std::string binDir() { return programDirectory(FISCAL_BIN_DIR); }

    enum class StartWait { StartUpPaper, Link, Nothing };

    bool start(StartWait wait = StartWait::StartUpPaper) {
        std::string error;
        board_ = std::make_unique<simboard::SimBoard>(root_, binDir());
        if (!board_->start(options_, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (wait == StartWait::Nothing) {
            return true;
        }
        if (!client_.open(board_->hostPort(), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        client_.setTimeoutMs(3000);
        if (wait == StartWait::Link) {
            return client_.resend().ok();
        }
        waitForStartUpPaper();
        return true;
    }

    // The host link starts after the start-up, so once the link answers a
    // resend request (which leaves its remembered answer alone) the banner
    // and the welcome receipt have been sent; the test's own paper comes
    // after them.
    void waitForStartUpPaper() {
        const int before = cutsSoFar();
        startUpCuts_ = before;
        if (!options_.printer || board_->printer() == nullptr || !client_.resend().ok()) {
            return;
        }
        std::uint64_t handled = board_->printer()->bytesHandled();
        for (int quiet = 0, waited = 0; waited < 5000 && (cutsSoFar() == before || quiet < 200);
             waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::uint64_t now = board_->printer()->bytesHandled();
            quiet = now == handled ? quiet + 20 : 0;
            handled = now;
        }
        startUpCuts_ = cutsSoFar();
    }

    simboard::StartOptions options_;
    int startUpCuts_ = 0;
    std::string root_;
    std::unique_ptr<simboard::SimBoard> board_;
    frhost::HostClient client_;
};

}  // namespace testing_support
