#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace printeremu::testing {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "printeremu-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The overload without an error code may throw, and an exception leaving a destructor ends
        // the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// Gives a directory the layout that makes it a board root: dev/, nv/, sim/.
inline void makeBoardLayout(const std::filesystem::path& root) {
    for (const char* directory : {"dev", "nv", "sim"}) {
        std::filesystem::create_directories(root / directory);
    }
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace printeremu::testing
