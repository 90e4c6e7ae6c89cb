#pragma once

#include "model/bytes.h"
#include "platform/board.h"
#include "platform/linuxboard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testing_support {

// A board whose paths resolve under a fresh temporary directory, installed
// for as long as it lives. The directory starts with an empty nv/.
class TempBoard : public platform::LinuxBoard {
  public:
    TempBoard() : installed_(*this) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fiscal-board-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            std::filesystem::create_directories(root_ / "nv");
        }
    }
    TempBoard(const TempBoard&) = delete;
    TempBoard& operator=(const TempBoard&) = delete;
    ~TempBoard() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string path(std::string_view boardPath) const override {
        return (root_ / std::filesystem::path(boardPath).relative_path()).string();
    }

    void writeFile(std::string_view boardPath, const Bytes& content) const {
        std::ofstream out(path(boardPath), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
    }

    Bytes readFile(std::string_view boardPath) const {
        std::ifstream in(path(boardPath), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool exists(std::string_view boardPath) const {
        return std::filesystem::exists(path(boardPath));
    }

    // Takes nv/ away, so that nothing under it can be opened or created.
    void removeNvDirectory() const {
        std::error_code ignored;
        std::filesystem::remove_all(root_ / "nv", ignored);
    }

  private:
    platform::ScopedBoard installed_;
    std::filesystem::path root_;
};

}  // namespace testing_support
