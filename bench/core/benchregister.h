#pragma once

#include "tools/frhost/hostclient.h"
#include "tools/simboard/boardroot.h"
#include "tools/simboard/simboard.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

// A simulated register of the measured runs: a fresh board root under /tmp
// without flash, the register running in it without the updater, and a host
// client on its line. The root goes with the object.
class BenchRegister {
  public:
    // Nothing when the board could not be made or started; the reason is
    // on standard error.
    // The board's options as given, but never with the updater.
    static std::unique_ptr<BenchRegister> start(simboard::StartOptions options = {},
                                                const std::string& binDir = FISCAL_BIN_DIR) {
        char pattern[] = "/tmp/fiscal-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return nullptr;
        }
        std::unique_ptr<BenchRegister> reg(new BenchRegister(pattern, binDir));
        std::filesystem::remove(reg->root_);
        simboard::BoardLayout layout;
        layout.flashPartitions.clear();
        std::string error;
        options.runUpdater = false;
        if (!simboard::makeBoardRoot(reg->root_, layout, error) ||
            !reg->board_.start(options, error) || !reg->host_.open(reg->board_.hostPort(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return nullptr;
        }
        return reg;
    }

    ~BenchRegister() {
        host_.close();
        board_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    simboard::SimBoard& board() { return board_; }
    frhost::HostClient& host() { return host_; }

  private:
    BenchRegister(std::string root, const std::string& binDir)
        : root_(std::move(root)), board_(root_, binDir) {}

    std::string root_;
    simboard::SimBoard board_;
    frhost::HostClient host_;
};
