#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"

#include <cstdint>

// The register's own settings, kept in "/nv/FR_SETTINGS" (1 byte). One
// process-wide copy, loaded on first use, serves every reader.
struct FrSettings {
    static constexpr std::uint8_t kRoundHalfUp = 0;
    // Any value other than this one means half up.
    static constexpr std::uint8_t kRoundHalfToEven = 1;

    static constexpr int kRoundingModeSetting = 1;

    // How amounts are rounded when they are rescaled.
    std::uint8_t roundingMode = kRoundHalfUp;

    bool roundsHalfToEven() const { return roundingMode == kRoundHalfToEven; }
    // The mode that amounts are rescaled with.
    Decimal::Rounding rounding() const {
        return roundsHalfToEven() ? Decimal::Rounding::HalfToEven : Decimal::Rounding::HalfUp;
    }

    // The value bytes of setting n: 1 byte for the rounding mode, none else.
    Bytes frSetting(int n) const;

    // Sets setting n from value; false (nothing changed) for an unknown n or
    // no bytes.
    [[nodiscard]] bool setFrSetting(int n, const Bytes& value);
};

inline constexpr const char* kFrSettingsPath = "/nv/FR_SETTINGS";

// The process-wide copy; the file is read the first time it is asked for.
// Safe to call from any thread.
FrSettings currentFrSettings();

// Reads the file again into the copy; a missing or empty file leaves the copy
// as it was.
void reloadFrSettings();

// Writes the settings to the file and, once they are on it, makes them the
// process-wide copy. False (copy unchanged) when the file could not be opened
// or written.
[[nodiscard]] bool saveFrSettings(const FrSettings& settings);

// Drops the process-wide copy so that the next use reads the file again, as
// in a freshly started process. For tests.
void forgetFrSettings();
