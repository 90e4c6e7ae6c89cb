#include "state/printstyle.h"

#include <atomic>

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;

constexpr std::uint8_t kJustifyLeft = 0;
constexpr std::uint8_t kJustifyCenter = 1;
constexpr std::uint8_t kJustifyRight = 2;

constexpr std::uint8_t kModeSmallFont = 0x01;
constexpr std::uint8_t kModeBold = 0x08;
constexpr std::uint8_t kModeDoubleSize = 0x30;

std::atomic<std::uint16_t>& defaultWidth() {
    static std::atomic<std::uint16_t> width{kInitialDefaultPaperWidth};
    return width;
}

std::uint8_t justification(PrintStyle style) {
    if (style.isNarrowPaper()) {
        // Narrow paper is aligned with spaces by the builder.
        return kJustifyLeft;
    }
    if (style.hasFlag(PrintStyle::kRightAligned)) {
        return kJustifyRight;
    }
    return style.hasFlag(PrintStyle::kCentered) ? kJustifyCenter : kJustifyLeft;
}

// The printer knows only four spacings; the codes pair up, odd with even.
std::uint8_t lineSpacingUnits(PrintStyle style) {
    const int code = style.lineSpacing() & ~1;
    if (code == 0) {
        return 1;
    }
    if (code <= 4) {
        return static_cast<std::uint8_t>(35 * code + 1);
    }
    return 255;
}

std::uint8_t printMode(PrintStyle style) {
    std::uint8_t mode = 0;
    if (style.hasFlag(PrintStyle::kEnlarged)) {
        mode |= kModeDoubleSize;
    }
    if (style.hasFlag(PrintStyle::kBold)) {
        mode |= kModeBold;
    }
    if (!style.isLargeFont()) {
        mode |= kModeSmallFont;
    }
    return mode;
}

}  // namespace

PrintStyle PrintStyle::defaultStyle() {
    return PrintStyle().setPaperWidth(defaultPaperWidth());
}

PrintStyle& PrintStyle::setPaperWidth(std::uint16_t millimetres) {
    word_ = (word_ & ~kWidthMask) | (millimetres & kWidthMask);
    return *this;
}

PrintStyle& PrintStyle::setFont(std::uint8_t font) {
    word_ = (word_ & ~(0x3u << kFontShift)) | ((font & 0x3u) << kFontShift);
    return *this;
}

PrintStyle& PrintStyle::setLineSpacing(std::uint8_t code) {
    word_ = (word_ & ~(0x1Fu << kSpacingShift)) | ((code & 0x1Fu) << kSpacingShift);
    return *this;
}

PrintStyle& PrintStyle::setFlags(std::uint8_t flags) {
    word_ = (word_ & 0x00FFFFFFu) | (static_cast<std::uint32_t>(flags) << kFlagsShift);
    return *this;
}

int charsPerLine(PrintStyle style) {
    int chars = 0;
    if (style.isNarrowPaper()) {
        chars = style.isLargeFont() ? 34 : 44;
    } else {
        chars = style.isLargeFont() ? 48 : 64;
    }
    return style.hasFlag(PrintStyle::kEnlarged) ? chars / 2 : chars;
}

Bytes stylePrefix(PrintStyle style) {
    return Bytes{
        kEsc, 'a', justification(style),
        kEsc, '3', lineSpacingUnits(style),
        kEsc, '!', printMode(style),
        kGs,  'B', static_cast<std::uint8_t>(style.hasFlag(PrintStyle::kInverted) ? 1 : 0)};
}

std::uint16_t defaultPaperWidth() {
    return defaultWidth().load();
}

void setDefaultPaperWidth(std::uint16_t millimetres) {
    defaultWidth().store(static_cast<std::uint16_t>(millimetres & PrintStyle::kMaxPaperWidth));
}
