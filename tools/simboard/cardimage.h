#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace simboard {

// The emulated board's SD card as a raw image: an MBR with one FAT32
// partition, as SDHC cards come. The image is sparse, so a 4 GiB card costs
// the build machine only what has been written to it.
class CardImage {
  public:
    // qemu's SD card must be a power of two in size.
    static constexpr std::uint64_t kSizeBytes = 4ull << 30;
    static constexpr std::uint64_t kPartitionStartSector = 2048;
    static constexpr std::uint64_t kSectorBytes = 512;
    // 64 sectors, 32 KiB: the clusters of an SDHC card; with 512-byte ones
    // the kernel's FAT driver takes minutes to size a new journal.
    static constexpr int kSectorsPerCluster = 64;

    explicit CardImage(std::string path) : path_(std::move(path)) {}

    // A new blank card, formatted.
    bool make(std::string& error) const;
    // Copies the card's files into directory (made when missing).
    bool exportFiles(const std::string& directory, std::string& error) const;
    // fsck.fat -n on a sparse copy of the partition, which fsck.fat cannot
    // reach inside the image: what it said and whether it found the file
    // system clean. Nothing is mended.
    struct Check {
        bool clean = false;
        std::string report;
    };
    std::optional<Check> check(std::string& error) const;

    const std::string& path() const { return path_; }

  private:
    // The partition as mtools names it: the image at the partition's offset.
    std::string mtoolsImage() const;
    bool copyPartition(const std::string& to, std::string& error) const;

    std::string path_;
};

}  // namespace simboard
