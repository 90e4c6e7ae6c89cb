/*
 * Moves the two printer settings between the struct, the value bytes addressed by setting number,
 * and a 5-byte file. Setting a value changes the struct and, for the width, the default of new
 * print styles at once; the file changes only when savePrinterSettings is called. Loading reads
 * the fields in the order saving lays them out, so both must change together.
 */
#include "core/printersettings.h"

#include "platform/board.h"
#include "platform/uniquefile.h"
#include "print/printstyle.h"

namespace {

constexpr std::size_t kPaperWidthOffset = 0;
constexpr std::size_t kPrinterFlagsOffset = 1;
constexpr std::size_t kFileSize = 5;

}  // namespace

Bytes PrinterSettings::printerSetting(int n) const {
    switch (n) {
        case kPaperWidthSetting:
            return Bytes{paperWidth};
        case kPrinterFlagsSetting: {
            Bytes value;
            le::append32(value, printerFlags);
            return value;
        }
        default:
            return {};
    }
}

bool PrinterSettings::setPrinterSetting(int n, const Bytes& value) {
    switch (n) {
        case kPaperWidthSetting:
            if (value.empty()) {
                return false;
            }
            paperWidth = value[0];
            setDefaultPaperWidth(paperWidth);
            return true;
        case kPrinterFlagsSetting:
            // Fewer than four bytes would leave part of the word undefined.
            if (value.size() < 4) {
                return false;
            }
            printerFlags = le::get32(value.data());
            return true;
        default:
            return false;
    }
}

PrinterSettings loadPrinterSettings() {
    PrinterSettings settings;
    platform::UniqueFile file =
        platform::UniqueFile::open(platform::board().path(kPrinterSettingsPath), "rb");
    if (!file.isValid()) {
        return settings;
    }
    std::uint8_t width = 0;
    if (std::fread(&width, 1, 1, file.get()) == 1) {
        settings.paperWidth = width;
    }
    std::uint8_t flags[4];
    // Reading goes on at byte 1, after the width. A 3-byte file supplies only two of the four flag
    // bytes, so its width is used and the flags keep their default.
    if (std::fread(flags, 1, sizeof flags, file.get()) == sizeof flags) {
        settings.printerFlags = le::get32(flags);
    }
    return settings;
}

bool savePrinterSettings(const PrinterSettings& settings) {
    const std::string path = platform::board().path(kPrinterSettingsPath);
    // r+b opens an existing file without truncating it; w+b creates the file when that fails.
    platform::UniqueFile file = platform::UniqueFile::open(path, "r+b");
    if (!file.isValid()) {
        file = platform::UniqueFile::open(path, "w+b");
    }
    if (!file.isValid()) {
        return false;
    }
    // The image is built byte by byte, so no struct padding reaches the file: width 60 with flags
    // 1 gives 60, 1, 0, 0, 0.
    std::uint8_t image[kFileSize];
    image[kPaperWidthOffset] = settings.paperWidth;
    le::put32(image + kPrinterFlagsOffset, settings.printerFlags);
    const bool written =
        std::fwrite(image, 1, kFileSize, file.get()) == kFileSize && std::fflush(file.get()) == 0;
    // reset comes first so that it runs even when the write failed.
    return file.reset() == 0 && written;
}
