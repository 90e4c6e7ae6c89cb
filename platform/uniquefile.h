#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace platform {

// Sole owner of one C stream: closed when the owner goes, so an early return
// after a failed read or write leaks nothing.
class UniqueFile {
  public:
    UniqueFile() = default;
    explicit UniqueFile(std::FILE* file) : file_(file) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    UniqueFile(UniqueFile&& other) noexcept : file_(other.release()) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueFile() { reset(); }

    // Opens path with an fopen mode; an invalid owner when that fails.
    static UniqueFile open(const std::string& path, const char* mode) {
        return UniqueFile(std::fopen(path.c_str(), mode));
    }

    std::FILE* get() const { return file_; }
    bool isValid() const { return file_ != nullptr; }

    [[nodiscard]] std::FILE* release() { return std::exchange(file_, nullptr); }

    // Closes the held stream (if any) and takes file; returns fclose's result,
    // which is where a buffered write that failed shows up.
    int reset(std::FILE* file = nullptr) {
        int result = 0;
        if (file_ != nullptr) {
            result = std::fclose(file_);
        }
        file_ = file;
        return result;
    }

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace platform
