/*
 * Prints ESC/POS byte strings on an emulated printer and checks the pictures, texts and kept bytes
 * that land on disk. PrintedPaper feeds the bytes through an EscPosInterpreter into a PaperStore
 * in its own temporary directory; each cut leaves a numbered receipt, whose PNG readPng turns into
 * an Image that the tests query dot by dot. Expected sizes are written as sums of margin, line
 * heights and feeds, so a failing number can be traced to one part of the layout. Further tests
 * build small PSF fonts in memory for the font parser and run the render command on captured
 * bytes.
 */
#include "codec/cp866.h"
#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/escposinterpreter.h"
#include "tools/printeremu/paperfonts.h"
#include "tools/printeremu/paperstore.h"
#include "tools/printeremu/printeremucli.h"
#include "tools/printeremu/psffont.h"

#include <fstream>
#include <sstream>

#include <png.h>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

using testing::readFile;
using testing::TempDir;

// Byte strings that may hold NUL bytes.
std::string operator""_b(const char* bytes, std::size_t size) {
    // The explicit size keeps every byte; building the string from the pointer alone would stop at
    // the first NUL, which many of these commands contain.
    return std::string(bytes, size);
}

// The register's setup before every print, and its feed and cut.
const std::string kSetup = "\x1d\x64\x00\x1dP\x00\x00\x1bt\x07"_b;
// ESC 3 255 sets the line spacing, so the empty line after it feeds 255 dots. That is the 255 in
// the expected picture heights. ESC i then cuts.
const std::string kFeedAndCut = "\x1b\x33\xff\n\x1bi";
// The register's style prefix for its default style: small font, ESC 3 1.
const std::string kSmallPrefix =
    "\x1b"
    "a\x00\x1b\x33\x01\x1b!\x01\x1d"
    "B\x00"_b;
// Differs from the small prefix only in ESC ! 0. The literals are split after \x1b and \x1d
// because a hex escape takes in all hex digits that follow, and the letters a and B are hex
// digits.
const std::string kLargePrefix =
    "\x1b"
    "a\x00\x1b\x33\x01\x1b!\x00\x1d"
    "B\x00"_b;

enum class Colour { paper, ink, marker, other };

// A PNG as the emulator wrote it, read back through libpng.
struct Image {
    // Width and height stay 0 when the file could not be read, so tests can assert on them before
    // they look at dots.
    int width = 0;
    int height = 0;
    // Three bytes per dot, row after row from the top, with no padding between rows.
    std::vector<std::uint8_t> rgb;

    // Does no bounds check: x and y must lie inside the picture. On a picture 464 dots wide, dot
    // (2, 1) starts at byte (1 * 464 + 2) * 3 = 1398.
    Colour at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        const int r = rgb[i];
        const int g = rgb[i + 1];
        const int b = rgb[i + 2];
        // Paper and ink must match exactly, so a grey dot from smoothing or scaling would count as
        // other and not pass for either.
        if (r == 255 && g == 255 && b == 255) {
            return Colour::paper;
        }
        if (r == 0 && g == 0 && b == 0) {
            return Colour::ink;
        }
        // Red is matched by range, so the tests do not depend on the exact shade of the marker.
        return r > 150 && g < 50 && b < 50 ? Colour::marker : Colour::other;
    }
    // Counts within a box whose right and bottom edges are exclusive. A negative right or bottom
    // means the edge of the picture, so count(colour) alone covers all of it.
    int count(Colour colour, int left = 0, int top = 0, int right = -1, int bottom = -1) const {
        right = right < 0 ? width : right;
        bottom = bottom < 0 ? height : bottom;
        int found = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                found += at(x, y) == colour ? 1 : 0;
            }
        }
        return found;
    }
    // The smallest box around every dot of a colour: left, top, right, bottom
    // (exclusive); all zero when there is none.
    std::array<int, 4> box(Colour colour) const {
        // Starts inside out, left and top at their largest and right and bottom at 0, so the first
        // matching dot sets all four edges.
        std::array<int, 4> box = {width, height, 0, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (at(x, y) == colour) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                           std::max(box[3], y + 1)};
                }
            }
        }
        // A found dot makes the right edge at least 1, so 0 there can only mean that no dot
        // matched.
        return box[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : box;
    }
};

// Failures are recorded without ending the test, and the caller gets an empty image with width and
// height 0.
Image readPng(const std::filesystem::path& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << png.message;
        return image;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it:
    // three bytes for each dot here.
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks libpng for tightly packed rows, which is the layout that Image::at
    // computes with.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
        png_image_free(&png);
        // Returns a fresh Image, because the buffer of the other one has already been resized
        // although nothing valid was decoded into it.
        return Image{};
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

// Loads the fonts on the first call and shares them with all later ones. A failed load is reported
// once, in the test that asked first, and the null pointer is then kept.
const std::shared_ptr<const PaperFonts>& fonts() {
    static const std::shared_ptr<const PaperFonts> found = [] {
        std::string error;
        std::shared_ptr<const PaperFonts> loaded = PaperFonts::find("", error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }();
    return found;
}

// Bytes printed on a printer with the paper store of a fresh directory.
class PrintedPaper {
  public:
    // leftoverBytes: what an earlier run printed after its last cut, as it
    // left it in current.bin (and its text in current.txt).
    PrintedPaper(const std::string& bytes, int paperWidthMm, const std::string& leftoverBytes = "",
                 const std::string& leftoverText = "") {
        // The leftovers must be on disk before the store opens, as that is when a new run meets
        // the paper of an earlier one. The directory is made by hand for the same reason.
        if (!leftoverBytes.empty()) {
            std::filesystem::create_directories(dir.path() / "paper");
            std::ofstream(path("current.bin"), std::ios::binary) << leftoverBytes;
            std::ofstream(path("current.txt"), std::ios::binary) << leftoverText;
        }
        PaperStore::Options options;
        options.paperWidthMm = paperWidthMm;
        options.fonts = fonts();
        // The store and the interpreter write to the same log, so an empty log means that neither
        // had anything to report.
        options.log = [this](std::string_view line) { log.emplace_back(line); };
        std::string error;
        std::unique_ptr<PaperStore> store =
            PaperStore::open(dir.path() / "paper", std::move(options), error);
        EXPECT_TRUE(store) << error;
        // The fatal ASSERT macros cannot be used in a constructor, so the failure is recorded
        // above and the constructor leaves by itself before the null store is used.
        if (!store) {
            return;
        }
        // The interpreter works on the store by reference and is declared after it, so it is
        // destroyed first. Both are gone when the constructor ends; the tests look only at the log
        // and at the files left on disk.
        EscPosInterpreter interpreter(
            {paperWidthMm, Strictness::lenient, {}}, *store, [] { return 0; },
            [this](std::string_view line) { log.emplace_back(line); });
        std::vector<std::uint8_t> replies;
        EmuStatus fed = interpreter.feed(bytes, replies);
        EXPECT_TRUE(fed) << fed.message();
    }

    std::filesystem::path path(const std::string& name) const {
        return dir.path() / "paper" / name;
    }
    // Receipt numbers are padded to four digits, so 1 becomes receipt-0001.png. A receipt that was
    // never cut is a missing file: readPng reports it and returns an empty image.
    Image picture(int number = 1) const {
        char name[32];
        std::snprintf(name, sizeof name, "receipt-%04d.png", number);
        return readPng(path(name));
    }

    TempDir dir;
    std::vector<std::string> log;
};

// Builds one whole receipt as the register sends it. With the small prefix and three lines the
// picture is 16 + 3 * 16 + 255 = 319 dots high.
std::string receipt(const std::string& prefix, const std::vector<std::string>& lines) {
    std::string bytes = kSetup + prefix;
    for (const std::string& line : lines) {
        bytes += line + "\n";
    }
    return bytes + kFeedAndCut;
}

// The expected width and height are in dots.
struct SizeCase {
    const char* name;
    int paperWidthMm;
    std::string bytes;
    int width;
    int height;
};

// GoogleTest finds this overload by the argument's type and shows the case name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureSize : public ::testing::TestWithParam<SizeCase> {};

// 8 dots per mm across the paper; down the paper a top margin of 16 dots,
// every line as tall as its font (small 16, large 24, twice that when
// double height), and the register's final feed of 255 dots.
TEST_P(PictureSize, FollowsThePaperWidthAndTheFeeds) {
    const SizeCase& c = GetParam();
    PrintedPaper paper(c.bytes, c.paperWidthMm);
    const Image image = paper.picture();
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
}

// Widths are millimetres times 8: 58 gives 464 and 80 gives 640. The limits show at the ends: 200
// mm would be 1600 dots but stops at 896, and 40 mm would be 320 but is widened to 408, the
// printed width of narrow paper. A spacing of 1 is below the font height, so the font decides; a
// spacing of 40 (\x28) is above it, so two lines take 80. In the GS d case, x with its feed takes
// 16 + 3 * 16 = 64 dots.
INSTANTIATE_TEST_SUITE_P(
    Receipts, PictureSize,
    ::testing::Values(SizeCase{"Narrow58SmallFont", 58,
                               receipt(kSmallPrefix, {"one", "two", "three"}), 464,
                               16 + 3 * 16 + 255},
                      SizeCase{"Default60LargeFont", 60, receipt(kLargePrefix, {"one", "two"}), 480,
                               16 + 2 * 24 + 255},
                      SizeCase{"Wide80WithAnEnlargedLineAndAGsFeed", 80,
                               receipt(kSmallPrefix, {"\x1b!\x30TOTAL\x1b!\x01",
                                                      "x\x1d"
                                                      "d\x03"}),
                               640, 16 + 48 + 16 + 3 * 16 + 255},
                      SizeCase{"LineSpacingAboveTheFontHeight", 80,
                               kSetup + "\x1b\x33\x28one\ntwo\n\x1bi", 640, 16 + 2 * 40},
                      SizeCase{"PaperWiderThanAnyRollIsCapped", 200, receipt(kSmallPrefix, {"x"}),
                               896, 16 + 16 + 255},
                      SizeCase{"PaperNarrowerThanItsLines", 40, receipt(kSmallPrefix, {"x"}), 408,
                               16 + 16 + 255}),
    [](const auto& test) { return test.param.name; });

struct FullLineCase {
    const char* name;
    int paperWidthMm;
    // A prefix that ends in NUL needs the _b suffix, or the conversion to std::string would drop
    // that last byte.
    std::string prefix;
    int characters;
    int printedWidth;
};

void PrintTo(const FullLineCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureFullLine : public ::testing::TestWithParam<FullLineCase> {};

// The print builder's characters per line make one line of ink that lies
// within the printed width, centred on the paper.
TEST_P(PictureFullLine, FitsThePrintedWidthOnOneLine) {
    const FullLineCase& c = GetParam();
    PrintedPaper paper(
        kSetup + c.prefix + std::string(static_cast<std::size_t>(c.characters), 'W') + "\n\x1bi",
        c.paperWidthMm);
    const Image image = paper.picture();
    // Ends the test when the picture could not be read, as an empty image would make the margins
    // below meaningless.
    ASSERT_GT(image.width, 0);
    // The margin on each side: (464 - 408) / 2 = 28 dots on 58 mm paper and (640 - 576) / 2 = 32
    // on 80 mm.
    const int left = (image.width - c.printedWidth) / 2;
    const std::array<int, 4> ink = image.box(Colour::ink);
    EXPECT_GE(ink[0], left);
    EXPECT_LE(ink[2], left + c.printedWidth);
    // The last W reaches into the last tenth of the line.
    EXPECT_GT(ink[2], left + c.printedWidth * 9 / 10);
    EXPECT_EQ(paper.log, std::vector<std::string>{});
    const std::string text = readFile(paper.path("receipt-0001.txt"));
    // A line that wrapped would add a second line break to the text, even if its ink stayed within
    // the printed width.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Large characters are 12 dots apart, so 34 fill 408 dots exactly and 48 fill 576; 17 of double
// width, 24 dots each, fill 408 again. In small type 64 characters in 576 dots have at most 9 dots
// each, so 44 need no more than 396 of the 408.
INSTANTIATE_TEST_SUITE_P(
    Widths, PictureFullLine,
    ::testing::Values(FullLineCase{"NarrowSmall44", 58, "\x1b!\x01", 44, 408},
                      FullLineCase{"NarrowLarge34", 58, "\x1b!\x00"_b, 34, 408},
                      FullLineCase{"WideSmall64", 80, "\x1b!\x01", 64, 576},
                      FullLineCase{"WideLarge48", 80, "\x1b!\x00"_b, 48, 576},
                      FullLineCase{"NarrowEnlarged17", 58, "\x1b!\x30", 17, 408}),
    [](const auto& test) { return test.param.name; });

// Ж (code page 866 0x86) alone on a line of wide paper, left-aligned: its
// cell starts at the printed area's left edge (32 dots in on 80 mm) below
// the 16-dot top margin.
constexpr int kWideLeft = 32;
constexpr int kTop = 16;
constexpr char kZhe866 = '\x86';

// The mode bytes come after the line spacing and directly before the character. With a spacing of
// 1 and no feed before the cut, the picture is just the top margin plus one line, as tall as the
// font in that mode.
Image printZhe(const std::string& mode) {
    PrintedPaper paper(kSetup + "\x1b\x33\x01" + mode + kZhe866 + "\n\x1bi", 80);
    return paper.picture();
}

TEST(PictureGlyph, IsTheFontsGlyphAtItsPlace) {
    const PsfFont& large = *fonts()->large;
    const GlyphView zhe = large.glyph(cp866::toCodePoint(0x86));
    const Image image = printZhe("");
    // Has to be fatal: the loops below read dots by position, and Image::at does not check that
    // they exist.
    ASSERT_EQ(image.height, kTop + large.heightDots());
    int inkDots = 0;
    for (int y = 0; y < large.heightDots(); ++y) {
        for (int x = 0; x < large.widthDots(); ++x) {
            const Colour expected = zhe.dot(x, y) ? Colour::ink : Colour::paper;
            ASSERT_EQ(image.at(kWideLeft + x, kTop + y), expected) << "dot " << x << "," << y;
            inkDots += zhe.dot(x, y) ? 1 : 0;
        }
    }
    // Guards against a blank glyph, for which the comparison above would hold on empty paper.
    EXPECT_GT(inkDots, 20);
    EXPECT_EQ(image.count(Colour::ink), inkDots) << "no ink outside the glyph's cell";
}

// The ESC ! argument is a set of bits: 0x08 is bold, 0x10 double height and 0x20 double width.
// Other tests combine them, as in 0x30 for both doublings and 0x38 for all three.
TEST(PictureGlyph, BoldIsOneDotWiderAndDoubleHeightTwiceAsTall) {
    const Image plain = printZhe("");
    const Image bold = printZhe("\x1b!\x08");
    const Image tall = printZhe("\x1b!\x10");
    const Image wide = printZhe("\x1b!\x20");
    const std::array<int, 4> p = plain.box(Colour::ink);
    const std::array<int, 4> b = bold.box(Colour::ink);
    const std::array<int, 4> t = tall.box(Colour::ink);
    const std::array<int, 4> w = wide.box(Colour::ink);
    const int plainWidth = p[2] - p[0];
    const int plainHeight = p[3] - p[1];

    // Bold grows to the right only, so the left edge must not move.
    EXPECT_EQ(b[0], p[0]);
    EXPECT_EQ(b[2] - b[0], plainWidth + 1);
    EXPECT_EQ(b[3] - b[1], plainHeight);
    // Every dot of the plain glyph is still set, and its right neighbour too.
    for (int y = p[1]; y < p[3]; ++y) {
        for (int x = p[0]; x < p[2]; ++x) {
            if (plain.at(x, y) == Colour::ink) {
                ASSERT_EQ(bold.at(x, y), Colour::ink);
                ASSERT_EQ(bold.at(x + 1, y), Colour::ink);
            }
        }
    }

    // The top margin is taken off first because it does not scale: the line goes from 24 to 48
    // dots, but the picture from 40 to 64.
    EXPECT_EQ(tall.height - kTop, 2 * (plain.height - kTop));
    EXPECT_EQ(t[3] - t[1], 2 * plainHeight);
    EXPECT_EQ(t[2] - t[0], plainWidth);
    // Each dot is repeated once in the row below it, so the ink doubles exactly. The same holds
    // for columns in the double width check.
    EXPECT_EQ(tall.count(Colour::ink), 2 * plain.count(Colour::ink));

    EXPECT_EQ(w[2] - w[0], 2 * plainWidth);
    EXPECT_EQ(w[3] - w[1], plainHeight);
    EXPECT_EQ(wide.count(Colour::ink), 2 * plain.count(Colour::ink));
}

TEST(PictureGlyph, InvertedIsWhiteOnABlackCell) {
    const Image plain = printZhe("");
    const Image inverted = printZhe(
        "\x1d"
        "B\x01");
    // The black cell is as wide as the character pitch, not the glyph. Where a font's glyphs are
    // narrower than the pitch, the columns in between must turn black too.
    const int cellWidth = kLargePitchDots;
    const int cellHeight = fonts()->large->heightDots();
    for (int y = kTop; y < kTop + cellHeight; ++y) {
        for (int x = kWideLeft; x < kWideLeft + cellWidth; ++x) {
            const Colour expected = plain.at(x, y) == Colour::ink ? Colour::paper : Colour::ink;
            ASSERT_EQ(inverted.at(x, y), expected) << "dot " << x << "," << y;
        }
    }
    // The cell has 12 * 24 = 288 dots, and those that were ink in the plain picture are now paper.
    EXPECT_EQ(inverted.count(Colour::ink), cellWidth * cellHeight - plain.count(Colour::ink))
        << "black nowhere outside the cell";
}

TEST(PictureGlyph, AlignmentMovesTheCellAcrossThePrintedWidth) {
    // The cell is 12 dots wide in a printed width of 576: centred it starts at 32 + 282 = 314,
    // right-aligned at 32 + 564 = 596.
    for (const auto& [mode, left] :
         std::vector<std::pair<std::string, int>>{{"\x1b"
                                                   "a\x01",
                                                   kWideLeft + (576 - 12) / 2},
                                                  {"\x1b"
                                                   "a\x02",
                                                   kWideLeft + 576 - 12}}) {
        const Image aligned = printZhe(mode);
        const Image plain = printZhe("");
        for (int y = kTop; y < plain.height; ++y) {
            for (int x = 0; x < kLargePitchDots; ++x) {
                ASSERT_EQ(aligned.at(left + x, y), plain.at(kWideLeft + x, y));
            }
        }
        // Equal totals show that nothing was left behind at the left edge, which the cell
        // comparison alone would miss.
        EXPECT_EQ(aligned.count(Colour::ink), plain.count(Colour::ink));
    }
}

TEST(PictureCut, StartsANewImageAndKeepsEachPiecesBytes) {
    const std::string first = kSetup + "\x1b!\x00"_b + "one\n" + kFeedAndCut;
    // The second piece starts with the ESC v that follows the first cut, so its kept bytes must
    // include it. ESC 3 1 brings the line down to the doubled font height, 2 * 24 = 48 dots.
    const std::string second = "\x1bv" + kSetup + "\x1b\x33\x01\x1b!\x10two\n\x1bi";
    PrintedPaper paper(first + second + "\x1bv", 80);

    const Image one = paper.picture(1);
    const Image two = paper.picture(2);
    // "one" is fed by the power-on line spacing of 30 dots.
    EXPECT_EQ(one.height, kTop + 30 + 255);
    EXPECT_EQ(two.height, kTop + 48);
    EXPECT_GT(one.count(Colour::ink), 0);
    EXPECT_GT(two.count(Colour::ink), 0);
    // The last ESC v comes after the second cut and puts nothing on paper, so it makes no third
    // receipt; its bytes wait in current.bin.
    EXPECT_FALSE(std::filesystem::exists(paper.path("receipt-0003.png")));

    EXPECT_EQ(readFile(paper.path("receipt-0001.bin")), first);
    EXPECT_EQ(readFile(paper.path("receipt-0002.bin")), second);
    EXPECT_EQ(readFile(paper.path("current.bin")), "\x1bv");
    // The text file has no font sizes, so a double-height line is set between ^^ marks.
    EXPECT_EQ(readFile(paper.path("receipt-0002.txt")), "^^two^^\n");
}

TEST(PictureCut, RenderingAKeptPieceGivesTheSamePicture) {
    // Mixes centred, inverted, bold and enlarged text with code page 866 letters, so a style that
    // the renderer treated differently from the live printer would show up.
    PrintedPaper paper(receipt(kSmallPrefix, {"\x1b"
                                              "a\x01\x1d"
                                              "B\x01"
                                              "centre",
                                              "\x1b!\x38" + std::string("\x88\x92\x8E\x83")}),
                       58);
    TempDir out;
    std::ostringstream said;
    std::ostringstream err;
    // The width must be given again as 58, to match the paper the live receipt was printed on.
    ASSERT_EQ(runPrinterEmuCli({"render", paper.path("receipt-0001.bin").string(), "--width", "58",
                                "--out", out.str()},
                               said, err),
              kExitOk)
        << err.str();
    // A capture that holds a single piece keeps its plain name, without the piece number that
    // several pieces get. The text file is listed before the picture.
    EXPECT_EQ(said.str(), (out.path() / "receipt-0001.txt").string() + "\n" +
                              (out.path() / "receipt-0001.png").string() + "\n");
    // Compares whole files byte for byte, so it also requires that the same input gives the same
    // PNG each time.
    EXPECT_EQ(readFile(out.path() / "receipt-0001.png"), readFile(paper.path("receipt-0001.png")));
    EXPECT_EQ(readFile(out.path() / "receipt-0001.txt"), readFile(paper.path("receipt-0001.txt")));
}

TEST(PictureCut, PaperLeftByAnEarlierRunStartsTheNextPiece) {
    PrintedPaper paper("\x1b\x33\x01new\n\x1bi", 80, "\x1b!\x10left\n\x1b!\x00"_b, "^^left^^\n");
    EXPECT_EQ(readFile(paper.path("receipt-0001.txt")), "^^left^^\nnew\n");
    EXPECT_EQ(readFile(paper.path("receipt-0001.bin")),
              "\x1b!\x10left\n\x1b!\x00\x1b\x33\x01new\n\x1bi"_b);
    // The earlier run's double-height line, then the new one.
    const Image picture = paper.picture();
    // The store of this run never printed the first line itself, so its 48 dots must come from
    // what the earlier run left on disk.
    EXPECT_EQ(picture.height, kTop + 48 + 24);

    // A new run starts from power-on; the earlier run's bytes end in the
    // power-on print mode, so the kept bytes print the same again.
    TempDir out;
    std::ostringstream said;
    std::ostringstream err;
    ASSERT_EQ(runPrinterEmuCli({"render", paper.path("receipt-0001.bin").string(), "--out",
                                out.str(), "--width", "80"},
                               said, err),
              kExitOk)
        << err.str();
    EXPECT_EQ(readFile(out.path() / "receipt-0001.png"), readFile(paper.path("receipt-0001.png")));
}

struct MarkerCase {
    const char* name;
    std::string bytes;
    // How many markers the log line must report for the whole receipt.
    std::size_t markers;
    // Where the first marker's caret stands, in characters from the left;
    // -1 for a marker after the last line, which has no caret.
    int caretCharacters;
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PictureMarker, ShowsUnknownBytesInRedAndCountsThem) {
    const MarkerCase& c = GetParam();
    PrintedPaper paper(kSetup + "\x1b!\x01" + c.bytes + "\x1bi", 80);
    const Image image = paper.picture();
    const std::array<int, 4> red = image.box(Colour::marker);
    // Image::box gives a right edge of 0 when it finds no dot of the colour.
    ASSERT_GT(red[2], 0) << "no marker";
    if (c.caretCharacters >= 0) {
        const int caretX = kWideLeft + c.caretCharacters * kSmallPitchDots;
        // Checks the first and the last row of the 16-dot line, so the caret has to span its full
        // height.
        EXPECT_EQ(image.at(caretX, kTop), Colour::marker);
        EXPECT_EQ(image.at(caretX, kTop + 15), Colour::marker);
        // The red may start left of the caret but not right of it, as the caret is red itself.
        EXPECT_LE(red[0], caretX);
    }
    // The labels stand below the ink of the line, not over it.
    EXPECT_GE(red[3], image.box(Colour::ink)[3] + 10);
    const std::string count =
        "receipt-0001.png: " + std::to_string(c.markers) + " unknown command(s) or byte(s) marked";
    // Other lines may be in the log as well, so the count is searched for and not compared with
    // the whole log.
    EXPECT_NE(std::find(paper.log.begin(), paper.log.end(), count), paper.log.end())
        << ::testing::PrintToString(paper.log);
}

// The caret stands where the unknown bytes came in: after ab it is at character 2, after a at
// character 1. In the last case the control byte follows the line break, so there is no printed
// line to point into.
INSTANTIATE_TEST_SUITE_P(Unknown, PictureMarker,
                         ::testing::Values(MarkerCase{"EscCommandInALine", "ab\x1bzcd\n", 1, 2},
                                           MarkerCase{"TwoInOneLine",
                                                      "a\x07"
                                                      "b\x1dZ\n",
                                                      2, 1},
                                           MarkerCase{"ControlByteAfterTheLastLine", "ab\n\x07", 1,
                                                      -1}),
                         [](const auto& test) { return test.param.name; });

TEST(PictureMarker, NothingRedWithoutUnknownBytes) {
    PrintedPaper paper(receipt(kSmallPrefix, {"\x1b"
                                              "a\x01"
                                              "abc\tdef",
                                              "\x1d"
                                              "B\x01x"}),
                       80);
    EXPECT_EQ(paper.picture().count(Colour::marker), 0);
    // No dot of another colour also means that the text is drawn in pure black and white, without
    // smoothed edges.
    EXPECT_EQ(paper.picture().count(Colour::other), 0);
}

TEST(PaperFontsFound, CoverEveryCharacterOfCodePage866) {
    ASSERT_TRUE(fonts());
    for (const PsfFont* font : {fonts()->large.get(), fonts()->small.get()}) {
        // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop
        // would not end. 0x7F is left out as it is a control character with nothing to draw.
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            if (byte != 0x7F) {
                EXPECT_TRUE(font->covers(cp866::toCodePoint(static_cast<unsigned char>(byte))))
                    << std::hex << byte;
            }
        }
    }
    // A glyph wider than the pitch would run into the next character's cell.
    EXPECT_LE(fonts()->large->widthDots(), kLargePitchDots);
    EXPECT_LE(fonts()->small->widthDots(), kSmallPitchDots);
}

// Two glyphs of 8 by 2 dots: 'A' and U+0416 (Ж).
std::string psf1Font(std::uint8_t mode, bool withTable = true) {
    // A PSF1 header is two magic bytes, a mode byte whose bit 0x02 announces a Unicode table, and
    // the glyph height. The width is always 8 dots.
    std::string bytes = "\x36\x04"_b;
    bytes.push_back(static_cast<char>(mode));
    bytes.push_back(2);
    // Without the flag for 512 glyphs a PSF1 font has exactly 256, so all 256 * 2 bytes must be
    // present although only two glyphs are drawn.
    std::string glyphs(256 * 2, '\0');
    // The highest bit is the leftmost dot: 0x80 sets dot 0 of the first row and 0x01 dot 7 of the
    // second. The next glyph is a full row above an empty one.
    glyphs[0] = '\x80';
    glyphs[1] = '\x01';
    glyphs[2] = '\xFF';
    bytes += glyphs;
    if (withTable) {
        // Table entries are 16-bit little-endian code points, one list per glyph, each closed by
        // FF FF.
        bytes += "A\x00\xFF\xFF"_b;
        bytes += "\x16\x04\xFE\xFF\x41\x00\xFF\xFF"_b;  // a sequence after FE is not a character
        // The 254 unused glyphs still need their terminators, or the table would end too early.
        for (int i = 2; i < 256; ++i) {
            bytes += "\xFF\xFF";
        }
    }
    return bytes;
}

std::string psf2Font(std::uint32_t glyphBytes = 2) {
    std::string bytes = "\x72\xB5\x4A\x86"_b;
    // The fields after the magic are version, header size, flags (1 means a Unicode table
    // follows), glyph count, bytes per glyph, height and width. With the magic they make 4 + 7 * 4
    // = 32 bytes, the header size given.
    for (std::uint32_t field : {0u, 32u, 1u, 2u, glyphBytes, 2u, 8u}) {
        for (int i = 0; i < 4; ++i) {
            // Writes the lowest byte first: 32 becomes 20 00 00 00.
            bytes.push_back(static_cast<char>((field >> (8 * i)) & 0xFF));
        }
    }
    bytes += "\x80\x01\xFF\x00"_b;
    // PSF2 tables hold UTF-8 with a single FF after each glyph's list. D0 96 is U+0416, and the
    // question mark shares that glyph.
    bytes += "A\xFF\xD0\x96?\xFF";
    return bytes;
}

TEST(PsfFontParse, ReadsGlyphsAndTheUnicodeTableOfBothVersions) {
    for (const std::string& bytes : {psf1Font(0x02), psf2Font()}) {
        std::string error;
        std::unique_ptr<PsfFont> font = PsfFont::parse(bytes, "test.psf", error);
        ASSERT_TRUE(font) << error;
        EXPECT_EQ(font->widthDots(), 8);
        EXPECT_EQ(font->heightDots(), 2);
        const GlyphView a = font->glyph(U'A');
        EXPECT_TRUE(a.dot(0, 0));
        // Would be true if the A inside the sequence of the first font's second entry were taken
        // as a mapping, since that glyph has its whole top row set.
        EXPECT_FALSE(a.dot(1, 0));
        EXPECT_TRUE(a.dot(7, 1));
        EXPECT_FALSE(a.dot(0, 1));
        const GlyphView zhe = font->glyph(U'\u0416');
        EXPECT_TRUE(zhe.dot(3, 0));
        EXPECT_FALSE(zhe.dot(3, 1));
        // The first font does have a glyph at B's own number, 0x42, but its table entry is empty.
        // Only the table decides what is covered.
        EXPECT_FALSE(font->covers(U'B'));
    }
}

struct BadFontCase {
    const char* name;
    std::string bytes;
    // The message without the file name, which the test puts in front.
    const char* error;
};

void PrintTo(const BadFontCase& c, std::ostream* os) {
    *os << c.name;
}

class PsfFontRefuses : public ::testing::TestWithParam<BadFontCase> {};

TEST_P(PsfFontRefuses, WhatIsNotAWholeConsoleFont) {
    std::string error;
    EXPECT_FALSE(PsfFont::parse(GetParam().bytes, "f.psf", error));
    EXPECT_EQ(error, std::string("f.psf ") + GetParam().error);
}

// The cuts fall at chosen places. 300 bytes leave 296 of the 512 glyph bytes; 4 + 512 + 10 stops
// just before the second entry's terminator; 40 bytes of the PSF2 font keep the 32-byte header, 4
// glyph bytes and a table that ends after D0 96. A glyph size of 3 contradicts 2 rows of one byte
// each.
INSTANTIATE_TEST_SUITE_P(
    Broken, PsfFontRefuses,
    ::testing::Values(
        BadFontCase{"NotAFont", "GIF89a", "is not a console font (PSF)"},
        BadFontCase{"Psf1WithoutTable", psf1Font(0x00, false), "has no Unicode table"},
        BadFontCase{"Psf1CutInItsGlyphs", psf1Font(0x02).substr(0, 300), "ends inside its glyphs"},
        BadFontCase{"Psf1CutInItsTable", psf1Font(0x02).substr(0, 4 + 512 + 10),
                    "ends inside its Unicode table"},
        BadFontCase{"Psf2GlyphSizeWrong", psf2Font(3), "has an impossible console font header"},
        BadFontCase{"Psf2CutInItsTable", psf2Font().substr(0, 40),
                    "ends inside its Unicode table"}),
    [](const auto& test) { return test.param.name; });

TEST(RenderCli, SplitsACaptureAtItsCutsAndNamesEveryFile) {
    TempDir dir;
    const std::filesystem::path capture = dir.path() / "pos.cap";
    // The temporary stream is closed at the end of the statement, so the capture is complete on
    // disk before the command reads it.
    std::ofstream(capture, std::ios::binary) << "one\n\x1biTwo\n\x1bithree";
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runPrinterEmuCli({"render", capture.string()}, out, err), kExitOk) << err.str();
    std::string expected;
    for (const char* name :
         {"pos-1.txt", "pos-1.png", "pos-2.txt", "pos-2.png", "pos-3.txt", "pos-3.png"}) {
        expected += (dir.path() / name).string() + "\n";
    }
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(readFile(dir.path() / "pos-2.txt"), "Two\n");
    // The last piece has neither a line break nor a cut, yet it is written out as a finished line.
    EXPECT_EQ(readFile(dir.path() / "pos-3.txt"), "three\n");
    EXPECT_EQ(readPng(dir.path() / "pos-3.png").height, kTop + 30);
}

TEST(RenderCli, WithoutFontsWritesTheTextAndFailsSayingWhy) {
    TempDir dir;
    const std::filesystem::path capture = dir.path() / "r.bin";
    std::ofstream(capture, std::ios::binary) << "text\n\x1bi";
    std::ostringstream out;
    std::ostringstream err;
    // The text does not need fonts, so it is still written; the exit code alone tells a script
    // that the picture is absent.
    EXPECT_EQ(runPrinterEmuCli({"render", capture.string(), "--font-dir", dir.str()}, out, err),
              kExitFailure);
    EXPECT_NE(err.str().find("no console font in " + dir.str()), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("console-setup-linux"), std::string::npos) << err.str();
    EXPECT_EQ(readFile(dir.path() / "r.txt"), "text\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "r.png"));
}

TEST(RenderCli, RefusesToWriteOverTheCaptureOrReadWhatIsMissing) {
    TempDir dir;
    const std::filesystem::path capture = dir.path() / "paper.txt";
    std::ofstream(capture, std::ios::binary) << "x\n";
    std::ostringstream out;
    std::ostringstream err;
    // The text output is named after the capture with the extension .txt and lands beside it, so
    // for paper.txt both would be the same file.
    EXPECT_EQ(runPrinterEmuCli({"render", capture.string()}, out, err), kExitFailure);
    EXPECT_NE(err.str().find("it is the capture itself"), std::string::npos) << err.str();
    EXPECT_EQ(readFile(capture), "x\n");

    // The err stream still holds the first message, so this check relies on the two messages
    // having different wording.
    EXPECT_EQ(runPrinterEmuCli({"render", (dir.path() / "none.bin").string()}, out, err),
              kExitFailure);
    EXPECT_NE(err.str().find("cannot read"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace printeremu
