/*
 * Writes a partition table by hand, lets mkfs.fat format the partition behind it, and later reads
 * the card through mtools and fsck.fat. The partition table, the offset given to mkfs.fat and the
 * one given to mtools come from the same constants of CardImage, so they must change together. An
 * object holds only the image's path: the state is the file itself, and make must have succeeded
 * before the other methods find a file system there.
 */
#include "tools/simboard/cardimage.h"

#include "platform/uniquefd.h"
#include "tools/simboard/hostcommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace simboard {
namespace {

constexpr std::size_t kMbrBytes = 512;
constexpr std::size_t kFirstPartitionEntry = 446;
constexpr std::uint8_t kFat32LbaType = 0x0C;

// Least significant byte first, as the partition table stores its numbers: 2048 (0x800) becomes 00
// 08 00 00. Bits above the 32nd are dropped, which this card's sector counts do not reach.
void putLe32(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// pwrite may take only a part: with 200 of 512 bytes written, the next round goes on at offset +
// 200. A result of 0 counts as failure, so the loop cannot spin.
bool writeAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool CardImage::make(std::string& error) const {
    const std::uint64_t sectors = kSizeBytes / kSectorBytes;
    // 8388608 sectors in all, less the 2048 before the partition, leave 8386560 for the file
    // system.
    const std::uint64_t partitionSectors = sectors - kPartitionStartSector;
    {
        // O_TRUNC drops an old image, and ftruncate then sets the full size as one hole that reads
        // as zeros and takes no room.
        platform::UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.isValid() || ::ftruncate(fd.get(), static_cast<off_t>(kSizeBytes)) != 0) {
            error = "cannot make the card image " + path_ + ": " + std::strerror(errno);
            return false;
        }
        std::array<std::uint8_t, kMbrBytes> mbr{};
        std::uint8_t* entry = mbr.data() + kFirstPartitionEntry;
        // CHS fields say "use the LBA ones", as every tool of today writes.
        const std::uint8_t chsPastEnd[3] = {0xFE, 0xFF, 0xFF};
        std::memcpy(entry + 1, chsPastEnd, 3);
        entry[4] = kFat32LbaType;
        std::memcpy(entry + 5, chsPastEnd, 3);
        putLe32(entry + 8, kPartitionStartSector);
        putLe32(entry + 12, partitionSectors);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        if (!writeAllAt(fd.get(), mbr.data(), mbr.size(), 0) || ::fsync(fd.get()) != 0) {
            error = "cannot write the card's partition table: " + std::string(std::strerror(errno));
            return false;
        }
    }
    // mkfs.fat takes the block count in KiB.
    const HostCommandRun format =
        runHostCommand({"mkfs.fat", "-F", "32", "-s", std::to_string(kSectorsPerCluster), "-n",
                        "FISCAL", "--offset", std::to_string(kPartitionStartSector), path_,
                        std::to_string(partitionSectors * kSectorBytes / 1024)});
    if (!format.ok()) {
        error = "cannot format the card: " + format.output;
        return false;
    }
    return true;
}

// The offset is in bytes here, unlike the sectors mkfs.fat takes: 2048 * 512 gives path@@1048576.
std::string CardImage::mtoolsImage() const {
    return path_ + "@@" + std::to_string(kPartitionStartSector * kSectorBytes);
}

bool CardImage::exportFiles(const std::string& directory, std::string& error) const {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = "cannot make " + directory + ": " + ec.message();
        return false;
    }
    // With -b mdir prints bare paths that start with ::/, so their absence from the output marks
    // an empty card.
    const HostCommandRun list = runHostCommand({"mdir", "-i", mtoolsImage(), "-b", "::/"});
    if (!list.ok()) {
        error = "cannot read the card: " + list.output;
        return false;
    }
    // An empty card has nothing to copy, and mcopy refuses an empty list.
    if (list.output.find("::/") == std::string::npos) {
        return true;
    }
    const HostCommandRun copy =
        runHostCommand({"mcopy", "-i", mtoolsImage(), "-s", "-o", "-n", "::/*", directory + "/"});
    if (!copy.ok()) {
        error = "cannot copy the card's files: " + copy.output;
        return false;
    }
    return true;
}

bool CardImage::copyPartition(const std::string& to, std::string& error) const {
    platform::UniqueFd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const off_t start = static_cast<off_t>(kPartitionStartSector * kSectorBytes);
    const off_t end = static_cast<off_t>(kSizeBytes);
    // The target gets its full length first, so parts that are never written stay holes reading as
    // zeros, and the copy has the partition's exact size.
    if (!in.isValid() || !out.isValid() || ::ftruncate(out.get(), end - start) != 0) {
        error = "cannot copy the card's partition: " + std::string(std::strerror(errno));
        return false;
    }
    // Only the written extents are copied: a card of 4 GiB has a few MiB.
    std::string buffer(1 << 20, '\0');
    off_t at = start;
    while (at < end) {
        // Past the last data SEEK_DATA fails, which ends the copy: the rest is a hole in both
        // files.
        const off_t data = ::lseek(in.get(), at, SEEK_DATA);
        if (data < 0 || data >= end) {
            break;
        }
        off_t hole = ::lseek(in.get(), data, SEEK_HOLE);
        if (hole < 0 || hole > end) {
            hole = end;
        }
        // pread may give fewer bytes than asked, so from moves on by what came. Positions in the
        // copy are less by start: image byte 1048576 becomes byte 0.
        for (off_t from = data; from < hole;) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<off_t>(hole - from, static_cast<off_t>(buffer.size())));
            const ssize_t n = ::pread(in.get(), buffer.data(), want, from);
            if (n <= 0 ||
                !writeAllAt(out.get(), reinterpret_cast<const std::uint8_t*>(buffer.data()),
                            static_cast<std::size_t>(n), from - start)) {
                error = "cannot copy the card's partition: " + std::string(std::strerror(errno));
                return false;
            }
            from += n;
        }
        at = hole;
    }
    return true;
}

std::optional<CardImage::Check> CardImage::check(std::string& error) const {
    char pattern[] = "/tmp/sim_board-card-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        error = "cannot make a copy of the card to check";
        return std::nullopt;
    }
    ::close(fd);
    const std::string copy = pattern;
    std::optional<Check> result;
    if (copyPartition(copy, error)) {
        const HostCommandRun fsck = runHostCommand({"fsck.fat", "-n", copy});
        // 0: clean; 1: errors found, and with -n left as they are.
        if (fsck.exit == 0 || fsck.exit == 1) {
            result = Check{fsck.exit == 0, fsck.output};
        } else {
            // Here the check itself did not take place, so result stays empty, unlike a check that
            // found errors.
            error = "fsck.fat could not check the card: " + fsck.output;
        }
    }
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    return result;
}

}  // namespace simboard
