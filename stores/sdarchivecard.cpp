#include "platform/board.h"
#include "platform/logline.h"
#include "stores/sdarchive.h"
#include "stores/sdarchiveio.h"

#include <filesystem>
#include <sstream>

// Mounting the card and the room on it.

namespace {

constexpr std::uint32_t kMaxFreeUnits = 250000;

std::uint32_t unitsOf(std::uint64_t bytes) {
    const std::uint64_t units = bytes / 10 * 8 / sdarchiveio::kUnitBytes;
    return units > kMaxFreeUnits ? kMaxFreeUnits : static_cast<std::uint32_t>(units);
}

// A card that was mounted before the firmware started, without the sync
// option that its own mount gives: the archive's barriers keep the order of
// its writes, but the shop should know that the card is not mounted as the
// register mounts it.
void warnUnlessSynchronous(const platform::Board& board) {
    const std::optional<std::string> options = board.cardMountOptions();
    if (!options) {
        platform::logLine("SD CARD MOUNT OPTIONS UNKNOWN");
        return;
    }
    std::stringstream list(*options);
    std::string option;
    while (std::getline(list, option, ',')) {
        if (option == "sync") {
            return;
        }
    }
    platform::logLine("SD CARD MOUNTED WITHOUT SYNC: " + *options);
}

}  // namespace

namespace SdCard {

bool mountSdCard() {
    platform::Board& board = platform::board();
    if (!board.cardInserted()) {
        platform::logLine("NO SD CARD");
        return false;
    }
    const std::string mountPoint = board.path(platform::kCardMountPath);
    std::error_code error;
    if (!std::filesystem::is_directory(mountPoint, error)) {
        std::filesystem::create_directories(mountPoint, error);
        if (!std::filesystem::is_directory(mountPoint, error)) {
            platform::logLine("NO MOUNT POINT");
            return false;
        }
    }
    if (board.cardMounted()) {
        warnUnlessSynchronous(board);
        return true;
    }
    static_cast<void>(board.mountCard());
    if (!board.cardMounted()) {
        platform::logLine("SD CARD MOUNT ERROR");
        return false;
    }
    return true;
}

std::string archivePath() {
    if (!platform::board().cardMounted()) {
        return {};
    }
    return std::string(platform::kCardMountPath) + kArchiveName;
}

std::uint32_t freeSpaceUnits() {
    if (!platform::board().cardMounted()) {
        return 0;
    }
    const std::optional<std::uint64_t> available = platform::board().cardAvailableBytes();
    return available ? unitsOf(*available) : 0;
}

}  // namespace SdCard
