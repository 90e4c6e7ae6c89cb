#pragma once

#include "codec/bytes.h"

#include <cstdint>

// How a print document is laid out, packed into one 32-bit word:
// bits 0-12 paper width (mm), 13-14 font, 15-19 line spacing code and the
// flag byte in bits 24-31.
class PrintStyle {
  public:
    // The flag byte (bits 24-31).
    static constexpr std::uint8_t kHostStyle = 0x01;  // no effect on the output
    static constexpr std::uint8_t kRightAligned = 0x02;
    static constexpr std::uint8_t kCentered = 0x04;
    static constexpr std::uint8_t kBold = 0x08;
    static constexpr std::uint8_t kReserved = 0x10;  // no effect on the output
    static constexpr std::uint8_t kInverted = 0x20;
    static constexpr std::uint8_t kEnlarged = 0x40;  // double width and height

    // Widths up to this many millimetres are narrow paper, which the builder
    // aligns itself; the printer aligns wider paper.
    static constexpr std::uint16_t kNarrowPaperMaxWidth = 60;

    static constexpr std::uint16_t kMaxPaperWidth = 0x1FFF;
    static constexpr std::uint8_t kMaxFont = 3;
    static constexpr std::uint8_t kMaxLineSpacing = 31;

    constexpr PrintStyle() = default;
    constexpr explicit PrintStyle(std::uint32_t word) : word_(word) {}

    // The current default paper width, every other field 0.
    static PrintStyle defaultStyle();

    std::uint32_t word() const { return word_; }

    std::uint16_t paperWidth() const { return static_cast<std::uint16_t>(word_ & kWidthMask); }
    std::uint8_t font() const { return static_cast<std::uint8_t>((word_ >> kFontShift) & 0x3); }
    std::uint8_t lineSpacing() const {
        return static_cast<std::uint8_t>((word_ >> kSpacingShift) & 0x1F);
    }
    std::uint8_t flags() const { return static_cast<std::uint8_t>(word_ >> kFlagsShift); }

    // Values beyond a field's width are cut to it.
    PrintStyle& setPaperWidth(std::uint16_t millimetres);
    PrintStyle& setFont(std::uint8_t font);
    PrintStyle& setLineSpacing(std::uint8_t code);
    PrintStyle& setFlags(std::uint8_t flags);

    bool hasFlag(std::uint8_t flag) const { return (flags() & flag) != 0; }
    bool isNarrowPaper() const { return paperWidth() <= kNarrowPaperMaxWidth; }
    // Fonts 2 and 3 are the large character font.
    bool isLargeFont() const { return (font() & 0x2) != 0; }

    friend bool operator==(PrintStyle a, PrintStyle b) { return a.word_ == b.word_; }
    friend bool operator!=(PrintStyle a, PrintStyle b) { return a.word_ != b.word_; }

  private:
    static constexpr std::uint32_t kWidthMask = 0x1FFF;
    static constexpr int kFontShift = 13;
    static constexpr int kSpacingShift = 15;
    static constexpr int kFlagsShift = 24;

    std::uint32_t word_ = 0;
};

// Characters that fit on one printed line in this style.
int charsPerLine(PrintStyle style);

// The ESC/POS commands that put the printer into this style: justification,
// line spacing, print mode and inversion.
Bytes stylePrefix(PrintStyle style);

// The paper width of new default styles; process-wide, 60 until changed.
inline constexpr std::uint16_t kInitialDefaultPaperWidth = 60;
std::uint16_t defaultPaperWidth();
void setDefaultPaperWidth(std::uint16_t millimetres);
