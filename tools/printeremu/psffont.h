#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace printeremu {

// One glyph's bitmap: rows of dots, most significant bit leftmost, as the
// console font stores them.
class GlyphView {
  public:
    GlyphView(const std::uint8_t* rows, int rowBytes) : rows_(rows), rowBytes_(rowBytes) {}

    bool dot(int x, int y) const {
        const std::uint8_t byte = rows_[y * rowBytes_ + x / 8];
        return (byte & (0x80u >> (x % 8))) != 0;
    }

  private:
    const std::uint8_t* rows_;
    int rowBytes_;
};

// A Linux console font (PSF version 1 or 2, plain or gzip-compressed) with
// its Unicode table, as console-setup installs them under
// /usr/share/consolefonts.
class PsfFont {
  public:
    // Fails, saying why, when the file cannot be read or is not a console
    // font with a Unicode table.
    static std::unique_ptr<PsfFont> load(const std::filesystem::path& path, std::string& error);
    // The same from the file's (decompressed) bytes; name is for messages.
    static std::unique_ptr<PsfFont> parse(std::string_view bytes, const std::string& name,
                                          std::string& error);

    int widthDots() const { return width_; }
    int heightDots() const { return height_; }
    bool covers(char32_t character) const { return glyphIndex_.count(character) != 0; }
    // The glyph of a character; the font's replacement character, a question
    // mark or else its first glyph when it has none.
    GlyphView glyph(char32_t character) const;

  private:
    PsfFont() = default;
    bool readUnicodeTable1(std::string_view table, std::string& error);
    bool readUnicodeTable2(std::string_view table, std::string& error);
    void chooseStandIn();

    int width_ = 0;
    int height_ = 0;
    int rowBytes_ = 0;
    std::size_t glyphBytes_ = 0;
    std::size_t glyphCount_ = 0;
    std::vector<std::uint8_t> bitmaps_;
    std::unordered_map<char32_t, std::uint32_t> glyphIndex_;
    std::uint32_t standIn_ = 0;
};

}  // namespace printeremu
