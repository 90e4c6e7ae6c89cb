#pragma once

#include "platform/sim/simulatedboard.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace testing_support {

// A simulated board for tests: board paths resolve under a root the test
// chooses (an empty root leaves them as they are, and pseudo-terminal names
// always pass through), and the clock can be fixed by the test.
class TestBoard : public platform::SimulatedBoard {
  public:
    explicit TestBoard(std::string root = "") : platform::SimulatedBoard(std::move(root)) {}

    std::string path(std::string_view boardPath) const override {
        if (root().empty() || boardPath.rfind("/dev/pts/", 0) == 0) {
            return std::string(boardPath);
        }
        return platform::SimulatedBoard::path(boardPath);
    }
    std::int64_t nowSeconds() const override {
        std::int64_t fixed = now_.load();
        return fixed != 0 ? fixed : platform::SimulatedBoard::nowSeconds();
    }
    // A fixed clock moves to the time set, as the board's clock would.
    bool setClock(std::int64_t seconds) override {
        if (!platform::SimulatedBoard::setClock(seconds)) {
            return false;
        }
        if (now_.load() != 0) {
            now_ = seconds;
        }
        return true;
    }
    void setNow(std::int64_t seconds) { now_ = seconds; }

  private:
    std::atomic<std::int64_t> now_{0};
};

}  // namespace testing_support
