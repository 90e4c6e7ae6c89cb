#include "state/printdocument.h"
#include "state/printstyle.h"

#include <string>

#include <gtest/gtest.h>

#include "support/processstate.h"

namespace {

constexpr std::uint8_t kCenteredBold = PrintStyle::kCentered | PrintStyle::kBold;

PrintStyle style(std::uint16_t width, std::uint8_t font, std::uint8_t flags = 0,
                 std::uint8_t spacing = 0) {
    return PrintStyle().setPaperWidth(width).setFont(font).setFlags(flags).setLineSpacing(spacing);
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string rendered(const PrintDocument& document) {
    const Bytes bytes = document.render(false);
    return text(
        Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(stylePrefix(document.style()).size()),
              bytes.end()));
}

// Narrow paper, small font: 44 characters per line.
const PrintStyle kNarrow = style(58, 1);

class DefaultPaperWidthTest : public ::testing::Test {
  protected:
    DefaultPaperWidthTest() { testing_support::resetProcessState(); }
    ~DefaultPaperWidthTest() override { testing_support::resetProcessState(); }
};

TEST_F(DefaultPaperWidthTest, DefaultStyleTakesTheCurrentDefaultWidth) {
    EXPECT_EQ(PrintStyle::defaultStyle().word(), 60u);
    setDefaultPaperWidth(80);
    EXPECT_EQ(PrintStyle::defaultStyle().word(), 80u);
}

TEST(PrintStyle, FieldsPackIntoOneWord) {
    const PrintStyle packed = style(80, 3, 0x7F, 31);
    EXPECT_EQ(packed.word(), 80u | (3u << 13) | (31u << 15) | (0x7Fu << 24));
    EXPECT_EQ(packed.paperWidth(), 80);
    EXPECT_EQ(packed.font(), 3);
    EXPECT_EQ(packed.lineSpacing(), 31);
    EXPECT_EQ(packed.flags(), 0x7F);
    // Setting one field leaves the others alone, and values too wide are cut.
    EXPECT_EQ(PrintStyle(packed).setFont(4).font(), 0);
    EXPECT_EQ(PrintStyle(packed).setFont(4).paperWidth(), 80);
    EXPECT_EQ(PrintStyle(packed).setPaperWidth(0x2001).paperWidth(), 1);
    EXPECT_EQ(PrintStyle(packed).setPaperWidth(0x2001).lineSpacing(), 31);
}

TEST(PrintStyle, PrefixSelectsJustificationSpacingModeAndInversion) {
    struct Case {
        const char* name;
        PrintStyle style;
        const char* prefixHex;
    };
    const Case cases[] = {
        {"default", style(60, 0), "1B61001B33011B21011D4200"},
        {"wide centered bold large", style(80, 3, kCenteredBold), "1B61011B33011B21081D4200"},
        {"narrow centered bold large", style(58, 3, kCenteredBold), "1B61001B33011B21081D4200"},
        {"wide right aligned wins over centered",
         style(80, 1, PrintStyle::kRightAligned | PrintStyle::kCentered),
         "1B61021B33011B21011D4200"},
        {"narrow right aligned", style(60, 1, PrintStyle::kRightAligned),
         "1B61001B33011B21011D4200"},
        {"spacing 1", style(80, 0, 0, 1), "1B61001B33011B21011D4200"},
        {"spacing 2", style(80, 0, 0, 2), "1B61001B33471B21011D4200"},
        {"spacing 5", style(80, 0, 0, 5), "1B61001B338D1B21011D4200"},
        {"spacing 6", style(80, 0, 0, 6), "1B61001B33FF1B21011D4200"},
        {"spacing 31", style(80, 0, 0, 31), "1B61001B33FF1B21011D4200"},
        {"enlarged bold small inverted",
         style(80, 1, PrintStyle::kEnlarged | PrintStyle::kBold | PrintStyle::kInverted),
         "1B61001B33011B21391D4201"},
        {"font 2 is large", style(80, 2), "1B61001B33011B21001D4200"},
        {"host and reserved bits change nothing",
         style(80, 0, PrintStyle::kHostStyle | PrintStyle::kReserved), "1B61001B33011B21011D4200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(stylePrefix(c.style)), c.prefixHex) << c.name;
    }
}

TEST(PrintStyle, CharsPerLineByPaperFontAndSize) {
    struct Case {
        std::uint16_t width;
        std::uint8_t font;
        bool enlarged;
        int chars;
    };
    const Case cases[] = {
        {80, 0, false, 64}, {80, 1, false, 64}, {80, 2, false, 48}, {80, 3, false, 48},
        {61, 0, false, 64}, {60, 0, false, 44}, {58, 3, false, 34}, {80, 1, true, 32},
        {80, 3, true, 24},  {58, 1, true, 22},  {58, 2, true, 17},
    };
    for (const Case& c : cases) {
        const PrintStyle s = style(c.width, c.font, c.enlarged ? PrintStyle::kEnlarged : 0);
        EXPECT_EQ(charsPerLine(s), c.chars)
            << "width " << c.width << " font " << int(c.font) << " enlarged " << c.enlarged;
    }
}

TEST(PrintLayout, TabSendsTheRestToTheRightMargin) {
    // "ИТОГО" in code page 866, then a 6-byte amount.
    const std::string total = std::string("\x88\x92\x8E\x83\x8E\t") + "705.00";
    EXPECT_EQ(rendered(PrintDocument::make(total, kNarrow)),
              "\x88\x92\x8E\x83\x8E" + std::string(33, ' ') + "705.00\n");
    // Further tabs after the first become single spaces.
    EXPECT_EQ(formatLine("A\tB\tC", kNarrow), "A" + std::string(40, ' ') + "B C");
    EXPECT_EQ(formatLine("A\tB", style(80, 0)), "A" + std::string(62, ' ') + "B");
}

TEST(PrintLayout, NarrowPaperIsAlignedWithSpaces) {
    EXPECT_EQ(formatLine("abc", style(58, 1, PrintStyle::kCentered)), std::string(20, ' ') + "abc");
    EXPECT_EQ(formatLine("abc", style(58, 1, PrintStyle::kRightAligned)),
              std::string(41, ' ') + "abc");
    EXPECT_EQ(formatLine("abc", style(58, 1, PrintStyle::kRightAligned | PrintStyle::kCentered)),
              std::string(20, ' ') + "abc");
    EXPECT_EQ(formatLine("abc", style(58, 3, PrintStyle::kCentered | PrintStyle::kEnlarged)),
              std::string(7, ' ') + "abc");
    // The printer aligns wide paper itself.
    EXPECT_EQ(formatLine("abc", style(80, 1, PrintStyle::kCentered)), "abc");
}

TEST(PrintLayout, LongNarrowLinesBreakAndKeepEveryByte) {
    struct Case {
        const char* name;
        std::string line;
        std::string expected;
    };
    const std::string word40(40, 'w');
    const std::string run50(50, 'x');
    const std::string run44(44, 'y');
    const Case cases[] = {
        {"no space", run50, std::string(44, 'x') + "\n" + std::string(6, 'x')},
        {"breaks at the last space that fits, dropping it",
         "alpha beta gamma delta epsilon zeta eta theta iota",
         "alpha beta gamma delta epsilon zeta eta\ntheta iota"},
        {"first space beyond the margin", run50 + " tail",
         std::string(44, 'x') + "\n" + "xxxxxx tail"},
        {"first space exactly at the margin", run44 + " tail", run44 + "\n" + " tail"},
        {"tab splits a line too long", word40 + "\t" + "12345.67", word40 + "\n" + "12345.67"},
        {"a short rest keeps its own tab", word40 + "\tAB\tC",
         word40 + "\n" + "AB" + std::string(41, ' ') + "C"},
        {"several pieces", std::string(100, 'z'),
         std::string(44, 'z') + "\n" + std::string(44, 'z') + "\n" + std::string(12, 'z')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapLine(c.line, kNarrow), c.expected) << c.name;
    }
}

TEST(PrintLayout, BrokenCenteredPiecesAreCenteredEach) {
    const PrintStyle centered = style(58, 3, PrintStyle::kCentered);  // 34 per line
    EXPECT_EQ(wrapLine("aaaa bbbb cccc dddd eeee ffff gggg hhhh", centered),
              "  aaaa bbbb cccc dddd eeee ffff\n" + std::string(12, ' ') + "gggg hhhh");
}

TEST(PrintLayout, WrappedWordsComeBackWhole) {
    // Whatever the words, joining the printed pieces with the dropped spaces
    // gives back the line, and no piece runs past the margin.
    std::string line;
    for (int i = 0; i < 60; ++i) {
        line += std::string(static_cast<std::size_t>(1 + (i * 7) % 13),
                            static_cast<char>('a' + i % 26));
        line += ' ';
    }
    line.pop_back();
    const std::string wrapped = wrapLine(line, kNarrow);
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = wrapped.find('\n', start);
        const std::string piece = wrapped.substr(start, end - start);
        EXPECT_LE(piece.size(), 44u);
        joined += piece;
        if (end == std::string::npos) {
            break;
        }
        joined += ' ';
        start = end + 1;
    }
    EXPECT_EQ(joined, line);
}

TEST(PrintLayout, WidePaperLeavesLongLinesToThePrinter) {
    const std::string line(70, 'w');
    EXPECT_EQ(rendered(PrintDocument::make(line, style(80, 1))), line + "\n");
}

TEST(PrintDocument, AddLineSplitsAtLineFeeds) {
    PrintDocument document = PrintDocument::make(kNarrow);
    document.addLine("first\nsecond");
    document.addLine("third\n");
    EXPECT_EQ(document.lines(), (std::vector<std::string>{"first", "second", "third", ""}));
    EXPECT_EQ(rendered(document), "first\nsecond\nthird\n\n");
}

TEST(PrintDocument, MakeWithTextKeepsItsLineFeeds) {
    const PrintDocument document = PrintDocument::make("a\nb", kNarrow);
    EXPECT_EQ(document.lines(), std::vector<std::string>{"a\nb"});
}

TEST(PrintDocument, RenderAddsTheCutOnRequest) {
    const PrintDocument empty = PrintDocument::make(style(60, 0));
    EXPECT_EQ(toHex(empty.render(true)),
              "1B61001B33011B21011D4200"
              "1B33FF0A1B69");
    EXPECT_EQ(toHex(empty.render(false)), "1B61001B33011B21011D4200");

    PrintDocument document = PrintDocument::make("A", style(60, 0));
    document.setStyle(style(80, 3, PrintStyle::kBold));
    EXPECT_EQ(toHex(document.render(true)),
              "1B61001B33011B21081D4200"
              "410A"
              "1B33FF0A1B69");
}

TEST(PrintDocument, OtherKindsRenderToNothing) {
    for (auto kind : {PrintDocument::Kind::Picture, PrintDocument::Kind::LineList2,
                      PrintDocument::Kind::LineList3}) {
        PrintDocument document = PrintDocument::makeOfKind(kind, kNarrow);
        document.addLine("ignored");
        EXPECT_TRUE(document.lines().empty());
        EXPECT_TRUE(document.render(true).empty());
    }
}

}  // namespace
