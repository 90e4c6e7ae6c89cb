#pragma once

#include "platform/linuxboard.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace testing_support {

// A board for tests: board paths resolve under a root the test chooses (an
// absolute path that does not start with a board directory passes through,
// so pseudo-terminal names work), and the clock is the test's.
class TestBoard : public platform::LinuxBoard {
  public:
    explicit TestBoard(std::string root = "") : root_(std::move(root)) {}

    std::string path(std::string_view boardPath) const override {
        if (root_.empty() || boardPath.rfind("/dev/pts/", 0) == 0) {
            return std::string(boardPath);
        }
        return root_ + std::string(boardPath);
    }
    std::int64_t nowSeconds() const override {
        std::int64_t fixed = now_.load();
        return fixed != 0 ? fixed : platform::LinuxBoard::nowSeconds();
    }
    void setNow(std::int64_t seconds) { now_ = seconds; }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
    std::atomic<std::int64_t> now_{0};
};

}  // namespace testing_support
