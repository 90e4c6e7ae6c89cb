#pragma once

#include "tools/printeremu/psffont.h"

#include <filesystem>
#include <memory>
#include <string>

namespace printeremu {

// Where Debian's console-setup-linux puts its console fonts.
constexpr const char* kDefaultFontDirectory = "/usr/share/consolefonts";

// Character pitch of the printer's two fonts, in dots: 48 large or 64 small
// characters fill the 576 dots of wide paper, as on an 80 mm printer.
constexpr int kLargePitchDots = 12;
constexpr int kSmallPitchDots = 9;

// The printer's two character fonts, read from console fonts that carry
// every letter of code page 866: the large font and the small one that
// ESC ! bit 0 selects.
struct PaperFonts {
    std::unique_ptr<PsfFont> large;
    std::unique_ptr<PsfFont> small;

    const PsfFont& of(bool smallFont) const { return smallFont ? *small : *large; }

    // Looks for the fonts in a directory (kDefaultFontDirectory unless one
    // is given). Fails, saying which files it looked for, when they are
    // missing or unfit.
    static std::shared_ptr<const PaperFonts> find(const std::filesystem::path& directory,
                                                  std::string& error);
};

}  // namespace printeremu
