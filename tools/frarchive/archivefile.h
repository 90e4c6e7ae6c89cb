#pragma once

#include "platform/uniquefd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace frarchive {

// A copy of a card's file, opened for reading only: the reader never
// changes what an auditor hands it. Reads are positioned and bounded by the
// size the file had when it was opened.
class ReadOnlyFile {
  public:
    // Nothing, with the reason in error, when the file cannot be opened or
    // is not a regular file.
    static std::optional<ReadOnlyFile> open(const std::string& path, std::string& error);

    std::int64_t size() const { return size_; }
    // Exactly count bytes at offset; false when they do not all lie in the
    // file or the read fails.
    bool readAt(std::int64_t offset, std::uint8_t* out, std::size_t count) const;
    // Whether count bytes at offset lie inside the file.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= static_cast<std::uint64_t>(size_) &&
               count <= static_cast<std::uint64_t>(size_) - offset;
    }

  private:
    ReadOnlyFile(platform::UniqueFd fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}

    platform::UniqueFd fd_;
    std::int64_t size_ = 0;
};

// Reads a file's whole content; nothing, with the reason, when it cannot.
std::optional<std::string> readWholeFile(const std::string& path, std::string& error);

}  // namespace frarchive
