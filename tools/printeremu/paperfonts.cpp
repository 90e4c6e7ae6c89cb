/*
 * Finds the large and the small console font that the paper is drawn with. One search routine
 * serves both: it walks the names in order of preference, each first compressed and then plain,
 * and settles on the first file that exists. The pair is handed out only when both fonts have
 * loaded, so of() can dereference either pointer. On failure the caller gets null, with the error
 * string to tell why.
 */
#include "tools/printeremu/paperfonts.h"

#include <array>
#include <system_error>

namespace printeremu {
namespace {

// Terminus in console-setup's "FullCyrSlav" set covers all of code page
// 866, box drawing and block elements included; the Uni2 set lacks a few
// block elements, which then print as the replacement character.
constexpr std::array<const char*, 2> kLargeFontNames = {"FullCyrSlav-Terminus24x12",
                                                        "Uni2-Terminus24x12"};
constexpr std::array<const char*, 2> kSmallFontNames = {"FullCyrSlav-Terminus16",
                                                        "Uni2-Terminus16"};
constexpr std::array<const char*, 2> kFontSuffixes = {".psf.gz", ".psf"};

template <std::size_t count>
std::unique_ptr<PsfFont> loadFirst(const std::filesystem::path& directory,
                                   const std::array<const char*, count>& names, int maxWidthDots,
                                   std::string& error) {
    std::string tried;
    for (const char* name : names) {
        for (const char* suffix : kFontSuffixes) {
            const std::filesystem::path path = directory / (std::string(name) + suffix);
            std::error_code failure;
            if (!std::filesystem::exists(path, failure)) {
                tried += (tried.empty() ? "" : ", ") + path.filename().string();
                continue;
            }
            // The first file found decides: if it does not load, the search ends here instead of
            // trying the next name.
            std::unique_ptr<PsfFont> font = PsfFont::load(path, error);
            if (!font) {
                return nullptr;
            }
            // A narrower glyph is centred in its cell by the picture, but a wider one would not
            // fit the pitch: 10 dots pass for the large font's 12 and fail for the small font's 9.
            if (font->widthDots() > maxWidthDots) {
                error = path.string() + " is " + std::to_string(font->widthDots()) +
                        " dots wide; the printer's pitch is " + std::to_string(maxWidthDots);
                return nullptr;
            }
            return font;
        }
    }
    error = "no console font in " + directory.string() + " (looked for " + tried + ")";
    return nullptr;
}

}  // namespace

std::shared_ptr<const PaperFonts> PaperFonts::find(const std::filesystem::path& directory,
                                                   std::string& error) {
    const std::filesystem::path where = directory.empty() ? kDefaultFontDirectory : directory;
    auto fonts = std::make_shared<PaperFonts>();
    fonts->large = loadFirst(where, kLargeFontNames, kLargePitchDots, error);
    if (!fonts->large) {
        return nullptr;
    }
    fonts->small = loadFirst(where, kSmallFontNames, kSmallPitchDots, error);
    if (!fonts->small) {
        return nullptr;
    }
    return fonts;
}

}  // namespace printeremu
