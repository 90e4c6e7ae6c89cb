#pragma once

#include <cstdint>
#include <string>

namespace updater {

class Board;

// Writing one image section into an MTD partition and reading it back,
// through the board's device paths and MTD ioctls.
class MtdFlash {
  public:
    explicit MtdFlash(const Board& board) : board_(board) {}

    // Whether the partition exists, answers MEMGETINFO and holds length
    // bytes, as writeSection would find it; touches nothing. Logs only a
    // refusal: the lines the write would have printed up to it.
    bool partitionTakes(std::uint32_t device, std::uint32_t length) const;

    // Erases the blocks that length covers from the partition's start, then
    // writes the data there; false when the partition cannot be opened, is
    // too small, or does not take every byte.
    bool writeSection(std::uint32_t device, const std::uint8_t* data, std::uint32_t length) const;

    // true only when the partition's first length bytes equal data.
    bool compareSection(std::uint32_t device, const std::uint8_t* data, std::uint32_t length) const;

    static constexpr std::uint32_t kCompareChunkBytes = 4096;

  private:
    // The data at the descriptor's offset, in whole pages where the flash
    // writes pages.
    bool writePages(int fd, const std::uint8_t* data, std::uint32_t length,
                    std::uint32_t pageBytes) const;
    // "Should write section ..." and "Write to /dev/mtdN".
    static std::string writeHead(std::uint32_t device, std::uint32_t length);

    const Board& board_;
};

}  // namespace updater
