#pragma once

#include "codec/bytes.h"

#include <cstdint>

// The printer's settings as the host sets them, kept in "/nv/PRINTER_SETTINGS"
// (5 bytes: paperWidth, then printerFlags as u32 LE). There is no in-memory
// copy: every user loads the file when it needs the values.
struct PrinterSettings {
    static constexpr std::uint8_t kDefaultPaperWidth = 60;
    static constexpr std::uint32_t kDefaultPrinterFlags = 0;
    // Receipt lines put the item's name and amounts on separate lines when set.
    static constexpr std::uint32_t kItemLayoutFlag = 0x1;

    static constexpr int kPaperWidthSetting = 1;
    static constexpr int kPrinterFlagsSetting = 2;

    // Millimetres; 60 or less is narrow paper.
    std::uint8_t paperWidth = kDefaultPaperWidth;
    // Bits other than the item layout flag are kept but have no meaning yet.
    std::uint32_t printerFlags = kDefaultPrinterFlags;

    // The value bytes of setting n: 1 byte for the width, 4 (LE) for the
    // flags, none for any other n.
    Bytes printerSetting(int n) const;

    // Sets setting n from value; false (and nothing changed) for an unknown
    // n or too few bytes. The default paper width of new print styles is the
    // caller's to change, once the new width is saved.
    [[nodiscard]] bool setPrinterSetting(int n, const Bytes& value);
};

inline constexpr const char* kPrinterSettingsPath = "/nv/PRINTER_SETTINGS";

// The defaults, overlaid with whatever the file holds; a missing, unreadable
// or short file leaves the missing part at its default.
PrinterSettings loadPrinterSettings();
// The same from the file's first size bytes, read by whoever reads them.
PrinterSettings printerSettingsFromImage(const std::uint8_t* image, std::size_t size);

// Writes both fields; false when the file could not be opened or written.
[[nodiscard]] bool savePrinterSettings(const PrinterSettings& settings);
