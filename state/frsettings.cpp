#include "state/frsettings.h"

#include "platform/board.h"
#include "platform/boardfile.h"

#include <mutex>
#include <optional>

namespace {

// Rescaling may ask for the settings while a command replaces them.
struct SharedFrSettings {
    std::mutex mutex;
    std::optional<FrSettings> copy;
};

SharedFrSettings& shared() {
    static SharedFrSettings instance;
    return instance;
}

// The byte of the file, when there is one to read.
std::optional<std::uint8_t> readRoundingModeFromFile() {
    platform::BoardFile file =
        platform::BoardFile::open(kFrSettingsPath, platform::BoardFile::Mode::Read);
    std::uint8_t mode = 0;
    if (!file.isOpen() || !file.readAt(0, &mode, 1)) {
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
    roundingMode = value[0];
    return true;
}

FrSettings currentFrSettings() {
    SharedFrSettings& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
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
    platform::BoardFile file =
        platform::BoardFile::open(kFrSettingsPath, platform::BoardFile::Mode::UpdateOrCreate);
    if (!file.isOpen()) {
        return false;
    }
    const bool written = file.writeAt(0, &settings.roundingMode, 1);
    if (!file.close() || !written) {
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
