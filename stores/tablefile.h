#pragma once

#include "codec/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One reference table's file under /nv/: a plain array of fixed-size records
// numbered from 1, with no header. The file is opened for each operation and
// closed again, and every write is flushed at once: the register may lose
// power at any moment.
class TableFile {
  public:
    TableFile(std::string boardPath, std::size_t recordSize, int recordCount)
        : boardPath_(std::move(boardPath)), recordSize_(recordSize), recordCount_(recordCount) {}

    [[nodiscard]] bool exists() const;
    // Creates (or empties) the file and writes the given records, one per
    // number from 1.
    [[nodiscard]] bool create(const std::vector<Bytes>& records) const;
    // Reads record number (1 to recordCount) whole; out is untouched on false.
    [[nodiscard]] bool read(int number, Bytes& out) const;
    // Writes record number whole; false for an image of another size.
    [[nodiscard]] bool write(int number, const Bytes& image) const;

    std::size_t recordSize() const { return recordSize_; }

  private:
    bool isNumber(int number) const { return number >= 1 && number <= recordCount_; }
    std::int64_t offsetOf(int number) const {
        return static_cast<std::int64_t>(number - 1) * static_cast<std::int64_t>(recordSize_);
    }

    std::string boardPath_;
    std::size_t recordSize_;
    int recordCount_;
};
