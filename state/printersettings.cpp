#include "state/printersettings.h"

#include "platform/board.h"
#include "platform/boardfile.h"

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
    platform::BoardFile file =
        platform::BoardFile::open(kPrinterSettingsPath, platform::BoardFile::Mode::Read);
    std::uint8_t image[kFileSize];
    const std::optional<std::size_t> got =
        file.isOpen() ? file.readSomeAt(0, image, kFileSize) : std::nullopt;
    return got ? printerSettingsFromImage(image, *got) : settings;
}

PrinterSettings printerSettingsFromImage(const std::uint8_t* image, std::size_t size) {
    PrinterSettings settings;
    if (size > kPaperWidthOffset) {
        settings.paperWidth = image[kPaperWidthOffset];
    }
    if (size >= kPrinterFlagsOffset + 4) {
        settings.printerFlags = le::get32(image + kPrinterFlagsOffset);
    }
    return settings;
}

bool savePrinterSettings(const PrinterSettings& settings) {
    platform::BoardFile file =
        platform::BoardFile::open(kPrinterSettingsPath, platform::BoardFile::Mode::UpdateOrCreate);
    if (!file.isOpen()) {
        return false;
    }
    std::uint8_t image[kFileSize];
    image[kPaperWidthOffset] = settings.paperWidth;
    le::put32(image + kPrinterFlagsOffset, settings.printerFlags);
    const bool written = file.writeAt(0, image, kFileSize);
    return file.close() && written;
}
