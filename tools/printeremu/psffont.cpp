#include "tools/printeremu/psffont.h"

#include <cstring>
#include <memory>

#include <zlib.h>

namespace printeremu {
namespace {

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::size_t kPsf1HeaderBytes = 4;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderBytes = 32;
constexpr std::uint32_t kPsf2HasTable = 0x01;
// Neither FF nor FE can occur in UTF-8 text, so readUnicodeTable2 may search for both as raw bytes
// without splitting a character.
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

// Console fonts are a few kilobytes; anything far larger is not one, and is
// not read into memory whole.
constexpr std::size_t kMaxFontBytes = 4 * 1024 * 1024;
// Bounds width and height alike. At 64 by 64 dots a glyph takes 8 * 64 = 512 bytes, so the size
// arithmetic in parse stays far from overflowing 32 bits.
constexpr std::uint32_t kMaxGlyphDots = 64;
constexpr std::uint32_t kMaxGlyphs = 65536;

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Closes the file on each way out of load, the error returns included; unique_ptr does not call it
// for a null handle.
struct GzCloser {
    void operator()(gzFile file) const { gzclose(file); }
};
using UniqueGzFile = std::unique_ptr<std::remove_pointer_t<gzFile>, GzCloser>;

// The caller must have checked that four bytes exist at this offset. Each char passes through
// uint8_t first, since a signed char above 0x7F would otherwise spread ones over the higher bytes.
// The bytes 20 01 00 00 give 0x120, or 288.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The size test comes first so that memcmp never reads past the end of a short file.
bool startsWith(std::string_view bytes, const std::uint8_t* magic, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

// Decodes one UTF-8 character at the front of text and removes it; nothing
// when the bytes there are not UTF-8.
bool takeUtf8(std::string_view& text, char32_t& character) {
    // The text must not be empty. Text and character change only on success, at the end of the
    // function.
    const auto lead = static_cast<std::uint8_t>(text.front());
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    // Length 0 means a continuation byte, 0x80 to 0xBF, stands where a character should start. The
    // second test stops a character cut off by the end of its entry.
    if (length == 0 || length > text.size()) {
        return false;
    }
    // The shift strips the length marker from the lead byte. For E2 82 AC the length is 3, the
    // mask is 0xFF >> 4 = 0x0F and the value starts as 2; the two following bytes add six bits
    // each, making 0x82 and then 0x20AC.
    char32_t value = length == 1 ? lead : static_cast<char32_t>(lead & (0xFFu >> (length + 1)));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    text.remove_prefix(length);
    character = value;
    return true;
}

}  // namespace

std::unique_ptr<PsfFont> PsfFont::load(const std::filesystem::path& path, std::string& error) {
    // gzread passes a file that is not compressed through unchanged, so
    // .psf and .psf.gz are read alike.
    UniqueGzFile file(gzopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open the font " + path.string();
        return nullptr;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const int got = gzread(file.get(), buffer, sizeof buffer);
        // A negative count is a read or decompression error, while 0 is the end of the data; only
        // the latter leaves the loop for parse.
        if (got < 0) {
            int code = 0;
            error = "cannot read the font " + path.string() + ": " + gzerror(file.get(), &code);
            return nullptr;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Counts decompressed bytes, so a small archive that expands enormously is stopped too, at
        // most one buffer past the limit.
        if (bytes.size() > kMaxFontBytes) {
            error = path.string() + " is too large for a console font";
            return nullptr;
        }
    }
    return parse(bytes, path.string(), error);
}

std::unique_ptr<PsfFont> PsfFont::parse(std::string_view bytes, const std::string& name,
                                        std::string& error) {
    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<PsfFont> font(new PsfFont());
    std::size_t glyphsAt = 0;
    bool hasTable = false;
    bool psf2 = false;
    if (startsWith(bytes, kPsf1Magic, sizeof kPsf1Magic) && bytes.size() >= kPsf1HeaderBytes) {
        const auto mode = static_cast<std::uint8_t>(bytes[2]);
        font->width_ = 8;
        font->height_ = static_cast<std::uint8_t>(bytes[3]);
        font->glyphCount_ = (mode & kPsf1Mode512) != 0 ? 512 : 256;
        hasTable = (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0;
        glyphsAt = kPsf1HeaderBytes;
    } else if (startsWith(bytes, kPsf2Magic, sizeof kPsf2Magic) &&
               bytes.size() >= kPsf2HeaderBytes) {
        const std::uint32_t headerBytes = littleEndian32(bytes, 8);
        const std::uint32_t flags = littleEndian32(bytes, 12);
        const std::uint32_t count = littleEndian32(bytes, 16);
        const std::uint32_t glyphBytes = littleEndian32(bytes, 20);
        const std::uint32_t height = littleEndian32(bytes, 24);
        const std::uint32_t width = littleEndian32(bytes, 28);
        // The limits on width and height are tested before the glyph size is computed from them.
        // Rows are padded to whole bytes, so a 12 by 24 glyph must declare (12 + 7) / 8 * 24 = 48
        // bytes.
        if (width == 0 || width > kMaxGlyphDots || height == 0 || height > kMaxGlyphDots ||
            count == 0 || count > kMaxGlyphs || headerBytes < kPsf2HeaderBytes ||
            glyphBytes != (width + 7) / 8 * height) {
            error = name + " has an impossible console font header";
            return nullptr;
        }
        font->width_ = static_cast<int>(width);
        font->height_ = static_cast<int>(height);
        font->glyphCount_ = count;
        hasTable = (flags & kPsf2HasTable) != 0;
        // The glyphs start where the header says it ends, which may be beyond the 32 bytes read
        // here.
        glyphsAt = headerBytes;
        psf2 = true;
    } else {
        error = name + " is not a console font (PSF)";
        return nullptr;
    }
    // Only a version 1 font can fail here, as the version 2 branch has already refused a zero
    // height.
    if (font->height_ == 0) {
        error = name + " has glyphs of no height";
        return nullptr;
    }
    font->rowBytes_ = (font->width_ + 7) / 8;
    font->glyphBytes_ =
        static_cast<std::size_t>(font->rowBytes_) * static_cast<std::size_t>(font->height_);
    const std::size_t bitmapBytes = font->glyphBytes_ * font->glyphCount_;
    // The first test keeps the unsigned subtraction in the second from wrapping when the header
    // points past the end of the file.
    if (glyphsAt > bytes.size() || bytes.size() - glyphsAt < bitmapBytes) {
        error = name + " ends inside its glyphs";
        return nullptr;
    }
    if (!hasTable) {
        // Without the table the glyphs' characters are unknown: printing
        // through such a font would only guess.
        error = name + " has no Unicode table";
        return nullptr;
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data() + glyphsAt);
    // Copied because bytes is only a view, and in load the string behind it is gone once the font
    // is returned.
    font->bitmaps_.assign(first, first + bitmapBytes);
    const std::string_view table = bytes.substr(glyphsAt + bitmapBytes);
    // The table readers word their errors without a subject, and the font's name is put in front
    // here.
    if (!(psf2 ? font->readUnicodeTable2(table, error) : font->readUnicodeTable1(table, error))) {
        error = name + " " + error;
        return nullptr;
    }
    font->chooseStandIn();
    return font;
}

// Entries follow glyph order: a run of 16-bit values for each glyph, closed by a separator. A
// table that ends before the last glyph's separator fails the whole font.
bool PsfFont::readUnicodeTable1(std::string_view table, std::string& error) {
    std::size_t at = 0;
    for (std::uint32_t index = 0; index < glyphCount_; ++index) {
        bool inSequence = false;
        for (;;) {
            if (at + 2 > table.size()) {
                error = "ends inside its Unicode table";
                return false;
            }
            // The low byte comes first, so the bytes 41 00 mean U+0041.
            const auto value =
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(table[at]) |
                                           static_cast<std::uint8_t>(table[at + 1]) << 8);
            at += 2;
            if (value == kPsf1Separator) {
                break;
            }
            if (value == kPsf1StartSequence) {
                // Combining sequences draw one character from several; a
                // printer's single code points never need them.
                inSequence = true;
            } else if (!inSequence) {
                // emplace keeps an existing entry, so when several glyphs claim a character, the
                // first one wins.
                glyphIndex_.emplace(value, index);
            }
        }
    }
    return true;
}

bool PsfFont::readUnicodeTable2(std::string_view table, std::string& error) {
    for (std::uint32_t index = 0; index < glyphCount_; ++index) {
        // Each pass cuts one glyph's entry off the front of the table, so the number of separators
        // passed keeps index in step with the bitmaps.
        const std::size_t end = table.find(static_cast<char>(kPsf2Separator));
        if (end == std::string_view::npos) {
            error = "ends inside its Unicode table";
            return false;
        }
        std::string_view entry = table.substr(0, end);
        table.remove_prefix(end + 1);
        // Single characters come first; sequences after the first FE.
        entry = entry.substr(0, entry.find(static_cast<char>(kPsf2StartSequence)));
        while (!entry.empty()) {
            char32_t character = 0;
            if (!takeUtf8(entry, character)) {
                error = "has a Unicode table that is not UTF-8";
                return false;
            }
            glyphIndex_.emplace(character, index);
        }
    }
    return true;
}

// Must run after the Unicode table is read. Glyph 0 is a valid last resort because parse accepts
// no font without glyphs.
void PsfFont::chooseStandIn() {
    for (char32_t candidate : {kReplacementCharacter, char32_t{'?'}}) {
        auto found = glyphIndex_.find(candidate);
        if (found != glyphIndex_.end()) {
            standIn_ = found->second;
            return;
        }
    }
    standIn_ = 0;
}

GlyphView PsfFont::glyph(char32_t character) const {
    auto found = glyphIndex_.find(character);
    const std::uint32_t index = found != glyphIndex_.end() ? found->second : standIn_;
    return GlyphView(bitmaps_.data() + index * glyphBytes_, rowBytes_);
}

}  // namespace printeremu
