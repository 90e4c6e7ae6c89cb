#include "platform/board.h"
#include "platform/logline.h"
#include "stores/sdarchive.h"
#include "stores/sdarchiveio.h"

#include <filesystem>

// Mounting the card and the room on it.

namespace {

constexpr std::uint32_t kMaxFreeUnits = 250000;

std::uint32_t unitsOf(std::uint64_t bytes) {
    const std::uint64_t units = bytes / 10 * 8 / sdarchiveio::kUnitBytes;
    return units > kMaxFreeUnits ? kMaxFreeUnits : static_cast<std::uint32_t>(units);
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
