#include "platform/board.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/tempboard.h"
#include "support/testboard.h"

namespace {

using testing_support::TempBoard;

// Points TMPDIR elsewhere for as long as it lives.
class ScopedTmpDir {
  public:
    explicit ScopedTmpDir(const char* dir) {
        if (const char* old = std::getenv("TMPDIR")) {
            saved_ = old;
        }
        ::setenv("TMPDIR", dir, 1);
    }
    ~ScopedTmpDir() {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

  private:
    std::optional<std::string> saved_;
};

// No directory can be made under /proc, not even by root: the board must
// refuse to exist rather than let the test write to the real /nv.
TEST(TempBoard, WithoutADirectoryOfItsOwnItFailsLoudly) {
    testing_support::TestBoard outer;
    const platform::ScopedBoard installed(outer);
    platform::Board& before = platform::board();
    {
        ScopedTmpDir unusable("/proc");
        EXPECT_THROW({ TempBoard board; }, std::runtime_error);
    }
    EXPECT_EQ(&platform::board(), &before);

    TempBoard board;
    EXPECT_EQ(&platform::board(), &board);
    EXPECT_NE(board.path("/nv/FR_SETTINGS"), "/nv/FR_SETTINGS");
    EXPECT_TRUE(std::filesystem::is_directory(board.path("/nv")));
}

}  // namespace
