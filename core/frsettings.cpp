/*
 * Keeps the rounding mode in a one-byte file and in a mutex-guarded copy in memory.
 * currentFrSettings fills the copy on first need and returns it by value; saveFrSettings writes
 * the file before it replaces the copy, and reloadFrSettings carries a change of the file back
 * into memory. setFrSetting changes only the object it is called on, so other readers see the new
 * value only after saveFrSettings has succeeded.
 */
#include "core/frsettings.h"

#include "platform/board.h"
#include "platform/uniquefile.h"

#include <mutex>
#include <optional>

namespace {

// Rescaling may ask for the settings while a command replaces them.
struct SharedFrSettings {
    std::mutex mutex;
    // Empty means not loaded yet, which differs from a loaded copy that holds the defaults.
    std::optional<FrSettings> copy;
};

SharedFrSettings& shared() {
    static SharedFrSettings instance;
    return instance;
}

// The byte of the file, when there is one to read.
std::optional<std::uint8_t> readRoundingModeFromFile() {
    platform::UniqueFile file =
        platform::UniqueFile::open(platform::board().path(kFrSettingsPath), "rb");
    if (!file.isValid()) {
        return std::nullopt;
    }
    std::uint8_t mode = 0;
    if (std::fread(&mode, 1, 1, file.get()) != 1) {
        return std::nullopt;
    }
    return mode;
}

}  // namespace

Bytes FrSettings::frSetting(int n) const {
    if (n == kRoundingModeSetting) {
        return Bytes{roundingMode};
    }
    return {};
}

bool FrSettings::setFrSetting(int n, const Bytes& value) {
    if (n != kRoundingModeSetting || value.empty()) {
        return false;
    }
    // Only the first byte counts and its range is not checked: 7 is stored as 7, and
    // roundsHalfToEven then gives false.
    roundingMode = value[0];
    return true;
}

FrSettings currentFrSettings() {
    SharedFrSettings& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The file is read with the lock held, so threads that arrive together on first use load it
    // once and get the same copy.
    if (!state.copy) {
        FrSettings settings;
        if (const auto mode = readRoundingModeFromFile()) {
            settings.roundingMode = *mode;
        }
        state.copy = settings;
    }
    return *state.copy;
}

void reloadFrSettings() {
    // Read before the lock is taken, so other threads are not held up by the file access.
    const auto mode = readRoundingModeFromFile();
    SharedFrSettings& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (mode) {
        FrSettings settings;
        settings.roundingMode = *mode;
        state.copy = settings;
    } else if (!state.copy) {
        state.copy = FrSettings{};
    }
}

bool saveFrSettings(const FrSettings& settings) {
    const std::string path = platform::board().path(kFrSettingsPath);
    platform::UniqueFile file = platform::UniqueFile::open(path, "r+b");
    if (!file.isValid()) {
        file = platform::UniqueFile::open(path, "w+b");
    }
    if (!file.isValid()) {
        return false;
    }
    const bool written =
        std::fwrite(&settings.roundingMode, 1, 1, file.get()) == 1 && std::fflush(file.get()) == 0;
    // reset stands first in the condition so that it runs even after a failed write; a nonzero
    // result from it counts as a failure too.
    if (file.reset() != 0 || !written) {
        return false;
    }
    SharedFrSettings& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.copy = settings;
    return true;
}

void forgetFrSettings() {
    SharedFrSettings& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.copy.reset();
}
