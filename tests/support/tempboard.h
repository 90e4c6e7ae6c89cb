#pragma once

#include "codec/bytes.h"
#include "platform/board.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/testboard.h"

namespace testing_support {

// A test board whose paths resolve under a fresh temporary directory,
// installed for as long as it lives. The directory starts with an empty nv/.
// When no directory can be made the board throws: a board without a root
// of its own would reach the machine's real /nv.
class TempBoard : public TestBoard {
  public:
    TempBoard() : TestBoard(makeRoot()), installed_(*this) {
        std::filesystem::create_directories(root() + "/nv");
    }
    TempBoard(const TempBoard&) = delete;
    TempBoard& operator=(const TempBoard&) = delete;
    ~TempBoard() override {
        std::error_code ignored;
        std::filesystem::remove_all(root(), ignored);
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
        std::filesystem::remove_all(root() + "/nv", ignored);
    }

  private:
    static std::string makeRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fiscal-board-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make the test board's directory " + pattern + ": " +
                                     std::strerror(errno));
        }
        return pattern;
    }

    platform::ScopedBoard installed_;
};

}  // namespace testing_support
