/*
 * Feeds ESC/POS byte streams to EscPosInterpreter and compares the paper, status replies, logged
 * issues and returned errors with expected values. The helper print() builds a new interpreter per
 * call, so its stream starts from the power-on state, and collects the results in a Printout. The
 * table-driven cases run once with the whole stream in one feed() and once byte by byte, so a
 * command split between calls must give the same result. Tests that change sensors, power or paper
 * width midway hold the interpreter themselves.
 */
#include "tools/printeremu/escposinterpreter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

// Paper as one text: every line ended by a line feed, every cut a "<cut>"
// line.
class RecordedPaper : public PaperSink {
  public:
    EmuStatus printLine(const PrintedLine& line) override {
        text.append(line.text);
        text.push_back('\n');
        return EmuStatus::ok();
    }
    EmuStatus cut() override {
        text += "<cut>\n";
        return EmuStatus::ok();
    }
    std::string text;
};

class FailingPaper : public PaperSink {
  public:
    EmuStatus printLine(const PrintedLine&) override { return EmuStatus::error("disk full"); }
    EmuStatus cut() override { return EmuStatus::error("disk full"); }
};

struct Printout {
    std::string paper;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::vector<std::uint8_t> replies;
};

enum class Delivery { whole, byteByByte };

Printout print(std::string_view bytes, int paperWidthMm, Strictness strictness,
               Delivery delivery = Delivery::whole, std::optional<std::uint8_t> status = 0x00) {
    Printout out;
    RecordedPaper paper;
    // The status callback returns the optional as given: a value is the byte to answer with, and
    // an empty one means the printer keeps silent.
    EscPosInterpreter interpreter(
        {paperWidthMm, strictness, {}}, paper, [status] { return status; },
        [&out](std::string_view line) { out.log.emplace_back(line); });
    auto feed = [&](std::string_view piece) {
        EmuStatus fed = interpreter.feed(piece, out.replies);
        if (!fed) {
            out.errors.push_back(fed.message());
        }
    };
    if (delivery == Delivery::whole) {
        feed(bytes);
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            feed(bytes.substr(i, 1));
        }
    }
    out.paper = paper.text;
    return out;
}

// Byte strings that may hold NUL bytes.
std::string operator""_b(const char* bytes, std::size_t size) {
    // The length comes from the literal itself, so a zero argument inside a command is kept;
    // building from the pointer alone would stop at the first NUL.
    return std::string(bytes, size);
}

std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

constexpr int kWide = 80;
constexpr int kNarrow = 58;

// ИТОГ in code page 866.
constexpr const char* kItog866 = "\x88\x92\x8E\x83";

struct PaperCase {
    const char* name;
    int paperWidthMm;
    std::string bytes;
    std::string paper;
};

void PrintTo(const PaperCase& c, std::ostream* os) {
    *os << c.name;
}

class InterpreterPaper : public ::testing::TestWithParam<PaperCase> {};

TEST_P(InterpreterPaper, PrintsTheExpectedPaperWhetherBytesComeWholeOrOneByOne) {
    const PaperCase& c = GetParam();
    for (Delivery delivery : {Delivery::whole, Delivery::byteByByte}) {
        const Printout out = print(c.bytes, c.paperWidthMm, Strictness::strict, delivery);
        EXPECT_EQ(out.paper, c.paper) << (delivery == Delivery::whole ? "whole" : "byte by byte");
        EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    }
}

// Styles show up as marks: ** for bold (ESC ! 0x08), ^^ with spaced letters for enlarged (0x30),
// [[ ]] for inverted. In TabToNextStop, c lands in column 8 counted from 0, so six spaces follow
// ab. Literals are split after some hex escapes because an escape swallows the hex digits behind
// it: \x30 directly followed by ab would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Styles, InterpreterPaper,
    ::testing::Values(
        PaperCase{"PlainAscii", kWide, "Hello\n", "Hello\n"},
        PaperCase{"Cp866AfterEscT7", kWide, std::string("\x1bt\x07") + kItog866 + "\n", "ИТОГ\n"},
        PaperCase{"PowerOnTableIs437", kWide, "\x80\x9b\n", "Ç¢\n"},
        PaperCase{"ResetReturnsToTable437", kWide, "\x1bt\x07\x1b@\x80\n", "Ç\n"},
        PaperCase{"BoldRunMarked", kWide, "\x1b!\x08sum\x1b!\x00 x\n"_b, "**sum** x\n"},
        PaperCase{"EnlargedSpacedAndTall", kWide,
                  "\x1b!\x30"
                  "ab\x1b!\x00"
                  "c\n"_b,
                  "^^a b^^ c\n"},
        PaperCase{"InvertedMarked", kWide,
                  "\x1d"
                  "B\x01neg\x1d"
                  "B\x00\n"_b,
                  "[[neg]]\n"},
        PaperCase{"ResetClearsStyles", kWide,
                  "\x1b!\x38\x1d"
                  "B\x01\x1b@plain\n",
                  "plain\n"},
        PaperCase{"CarriageReturnIgnored", kWide, "a\r\nb\n", "a\nb\n"},
        PaperCase{"TabToNextStop", kWide, "ab\tc\n", "ab      c\n"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// Expected margins follow from the line width in columns: 48 for the normal font and 64 for the
// small one on 80 mm paper, 44 for the small one on 58 mm. Centring abc gives (48 - 3) / 2 = 22 or
// (64 - 3) / 2 = 30, and right alignment 44 - 3 = 41. Enlarged letters take two columns each, and
// an opening mark uses up margin: ab enlarged gives (48 - 4) / 2 = 22, less 2 for ^^, so 20
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Layout, InterpreterPaper,
    ::testing::Values(PaperCase{"CentredWideSmallFont", kWide,
                                "\x1b"
                                "a\x01\x1b!\x01"
                                "abc\n",
                                spaces(30) + "abc\n"},
                      PaperCase{"CentredWideLargeFont", kWide,
                                "\x1b"
                                "a\x01"
                                "abc\n",
                                spaces(22) + "abc\n"},
                      PaperCase{"RightNarrowSmallFont", kNarrow,
                                "\x1b"
                                "a\x02\x1b!\x01"
                                "abc\n",
                                spaces(41) + "abc\n"},
                      PaperCase{"JustificationAsDigit", kWide,
                                "\x1b"
                                "a2abc\n",
                                spaces(45) + "abc\n"},
                      PaperCase{"CentredEnlargedCountsDoubleColumns", kWide,
                                "\x1b"
                                "a\x01\x1b!\x30"
                                "ab\n",
                                spaces(20) + "^^a b^^\n"},
                      PaperCase{"MarkerStandsInTheMargin", kWide,
                                "\x1b"
                                "a\x01\x1b!\x08"
                                "ab\n",
                                spaces(21) + "**ab**\n"},
                      PaperCase{"JustificationTakenAtLineStart", kWide,
                                "ab\x1b"
                                "a\x01"
                                "cd\nef\n",
                                "abcd\n" + spaces(23) + "ef\n"},
                      PaperCase{"WideLineWrapsAtTheMargin", kWide,
                                "\x1b!\x01" + std::string(70, 'x') + "\n",
                                std::string(64, 'x') + "\n" + std::string(6, 'x') + "\n"},
                      PaperCase{"ExactlyFullLineGivesNoBlankLine", kNarrow,
                                "\x1b!\x01" + std::string(44, 'x') + "\n",
                                std::string(44, 'x') + "\n"},
                      PaperCase{"EnlargedNarrowWrapsAtSeventeen", kNarrow,
                                "\x1b!\x30" + std::string(18, 'x') + "\n",
                                "^^x x x x x x x x x x x x x x x x x^^\n^^x^^\n"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// A cut first prints a line still waiting, as Two does. GS d 2 after x gives x and one blank line,
// since ending the waiting line counts as the first feed. The line spacing set by ESC 3 0xFF still
// yields a single blank line on this paper. In the last case ИТОГ has four letters: (48 - 4) / 2 =
// 22, less 2 for the bold mark, leaves 20.
INSTANTIATE_TEST_SUITE_P(
    FeedAndCut, InterpreterPaper,
    ::testing::Values(PaperCase{"CutSplitsAndPrintsAWaitingLine", kWide, "one\n\x1biTwo\x1bi",
                                "one\n<cut>\nTwo\n<cut>\n"},
                      PaperCase{"RegistersFeedAndCut", kWide, "last\n\x1b\x33\xff\n\x1bi",
                                "last\n\n<cut>\n"},
                      PaperCase{"SetupPrintsNothing", kWide,
                                "\x1d"
                                "d\x00\x1dP\x00\x00\x1bt\x07"_b,
                                ""},
                      PaperCase{"FeedLinesPrintsAndFeeds", kWide,
                                "x\x1d"
                                "d\x02"_b,
                                "x\n\n"},
                      PaperCase{"RegistersCentredBoldTotal", kWide,
                                "\x1d"
                                "d\x00\x1dP\x00\x00\x1bt\x07"
                                "\x1b"
                                "a\x01\x1b\x33\x01\x1b!\x08\x1d"
                                "B\x00"_b +
                                    kItog866 + "\n\x1b\x33\xff\n\x1bi",
                                spaces(20) + "**ИТОГ**\n\n<cut>\n"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

struct IssueCase {
    const char* name;
    std::string bytes;
    std::string paper;
    // Start of the expected message, offset included; the interpreter may add text after it.
    std::string issue;
};

void PrintTo(const IssueCase& c, std::ostream* os) {
    *os << c.name;
}

class InterpreterIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(InterpreterIssues, LenientModeLogsTheOffsetAndSkips) {
    const IssueCase& c = GetParam();
    for (Delivery delivery : {Delivery::whole, Delivery::byteByByte}) {
        const Printout out = print(c.bytes, kWide, Strictness::lenient, delivery);
        EXPECT_EQ(out.paper, c.paper);
        EXPECT_TRUE(out.errors.empty());
        // Exactly one entry is needed before front() is used, and it also shows that skipping
        // causes no follow-up issues.
        ASSERT_EQ(out.log.size(), 1u);
        EXPECT_EQ(out.log.front().rfind(c.issue, 0), 0u) << out.log.front();
    }
}

TEST_P(InterpreterIssues, StrictModeFailsWithTheOffsetYetPrintsTheSame) {
    const IssueCase& c = GetParam();
    for (Delivery delivery : {Delivery::whole, Delivery::byteByByte}) {
        const Printout out = print(c.bytes, kWide, Strictness::strict, delivery);
        // Strictness changes how the issue is reported, not what is printed: the command is
        // skipped here too and the rest of the stream reaches the paper.
        EXPECT_EQ(out.paper, c.paper);
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(out.errors.front().rfind(c.issue, 0), 0u) << out.errors.front();
    }
}

// Offsets count from the start of the stream to the command's first byte, so ab before ESC z gives
// 2 under both deliveries. In PrefixWithoutCommand the second ESC ends the first one's command and
// begins its own: ESC @ is accepted and the ESC at offset 1 alone is reported. Bad arguments are
// dropped with their command, so 0x05 and 0x11 leave no trace on the paper.
INSTANTIATE_TEST_SUITE_P(
    Malformed, InterpreterIssues,
    ::testing::Values(
        IssueCase{"UnknownEscCommand", "ab\x1bzcd\n", "abcd\n", "offset 2: unknown command 1B 7A"},
        IssueCase{"UnknownGsCommand", "\x1dZx\n", "x\n", "offset 0: unknown command 1D 5A"},
        IssueCase{"UnknownControlByte",
                  "a\x07"
                  "b\n",
                  "ab\n", "offset 1: unknown control byte 07"},
        IssueCase{"PrefixWithoutCommand", "\n\x1b\x1b@y\n", "\ny\n",
                  "offset 1: incomplete command 1B"},
        IssueCase{"BadJustification",
                  "\x1b"
                  "a\x05x\n",
                  "x\n", "offset 0: invalid justification 1B 61 05"},
        IssueCase{"CodeTableNotCarried", "\x1bt\x11x\n", "x\n",
                  "offset 0: code table not carried by this printer 1B 74 11"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(InterpreterStatus, AnswersEachQueryInStreamOrderAndNothingWhenSilent) {
    const Printout answering = print("a\x1bvb\n\x1bv", kWide, Strictness::strict,
                                     Delivery::byteByByte, std::uint8_t{0x03});
    // Two queries, two replies. The first stands between a and b, and the line is still printed as
    // ab, so a query does not end a line.
    EXPECT_EQ(answering.replies, (std::vector<std::uint8_t>{0x03, 0x03}));
    EXPECT_EQ(answering.paper, "ab\n");

    const Printout silent =
        print("\x1bv", kWide, Strictness::strict, Delivery::whole, std::nullopt);
    EXPECT_TRUE(silent.replies.empty());
}

TEST(InterpreterStatus, AsksForTheStatusAtTheMomentOfTheQuery) {
    RecordedPaper paper;
    std::uint8_t sensors = 0x00;
    EscPosInterpreter interpreter(
        {kWide, Strictness::strict, {}}, paper, [&] { return sensors; }, [](std::string_view) {});
    std::vector<std::uint8_t> replies;
    ASSERT_TRUE(interpreter.feed("\x1b", replies));
    // Changed after ESC and before v: the reply must carry 0x0C, so the status is fetched when the
    // command is complete, not when its prefix arrives.
    sensors = 0x0C;
    ASSERT_TRUE(interpreter.feed("v", replies));
    EXPECT_EQ(replies, std::vector<std::uint8_t>{0x0C});
}

TEST(InterpreterPaperFailure, IsReportedInEveryMode) {
    FailingPaper paper;
    std::vector<std::string> log;
    EscPosInterpreter interpreter(
        {kWide, Strictness::lenient, {}}, paper, [] { return 0; },
        [&](std::string_view line) { log.emplace_back(line); });
    std::vector<std::uint8_t> replies;
    // Lenient mode passes over faults in the stream, but a paper failure still comes back from
    // feed() and is logged as well.
    const EmuStatus fed = interpreter.feed("line\n", replies);
    EXPECT_FALSE(fed);
    EXPECT_EQ(fed.message(), "disk full");
    EXPECT_EQ(log, std::vector<std::string>{"disk full"});
}

TEST(InterpreterLifecycle, FinishPrintsAWaitingLineAndPowerCycleForgetsIt) {
    RecordedPaper paper;
    EscPosInterpreter interpreter(
        {kWide, Strictness::strict, {}}, paper, [] { return 0; }, [](std::string_view) {});
    std::vector<std::uint8_t> replies;
    ASSERT_TRUE(interpreter.feed("\x1b!\x08lost", replies));
    interpreter.powerCycle(10);
    // ESC ! 0x08 and lost make 7 bytes; powerCycle(10) adds its argument, giving 17, and does not
    // restart the count.
    EXPECT_EQ(interpreter.offset(), 17u);
    ASSERT_TRUE(interpreter.feed("kept", replies));
    ASSERT_TRUE(interpreter.finish());
    // The word lost is gone, and so is the bold style set before it, or kept would stand between
    // ** marks. finish() supplies the missing line end.
    EXPECT_EQ(paper.text, "kept\n");
}

// The paper width is asked as each piece begins, at its first line: what
// comes between a cut and that line (the register's status queries) does
// not fix it, and a change while a piece is printed waits for the next.
TEST(EscPosInterpreter, EachPieceTakesThePaperWidthItBeginsOn) {
    RecordedPaper paper;
    std::vector<int> widths;
    int stored = 80;
    EscPosInterpreter interpreter(
        {kDefaultPaperWidthMm, Strictness::strict,
         [&stored] { return std::optional<int>(stored); }},
        paper, [] { return std::optional<std::uint8_t>(0x00); }, [](std::string_view) {});
    const std::string wide(static_cast<std::size_t>(charsPerLine(80, true, false)), 'w');
    const std::string narrow(static_cast<std::size_t>(charsPerLine(60, true, false)), 'n');
    std::vector<std::uint8_t> replies;
    // Small font (ESC ! 1), a line exactly as wide as 80 mm paper, cut.
    ASSERT_TRUE(interpreter.feed("\x1b!\x01" + wide + "\n", replies));
    stored = 60;  // changed while the piece is being printed
    // Still one full-width line, although 60 is stored by now: the piece began at 80 and keeps
    // that width up to its cut.
    ASSERT_TRUE(interpreter.feed(wide + "\n\x1bi\x1bv", replies));
    stored = 57;
    ASSERT_TRUE(interpreter.feed(narrow + narrow + "\n\x1bi", replies));
    stored = 0;  // nothing stored: the paper stays as it is
    // A stored 0 does not count as a width, so the piece keeps the previous narrow one and x wraps
    // to a line of its own.
    ASSERT_TRUE(interpreter.feed(narrow + "x\n\x1bi", replies));
    EXPECT_EQ(paper.text, wide + "\n" + wide + "\n<cut>\n" + narrow + "\n" + narrow + "\n<cut>\n" +
                              narrow + "\nx\n<cut>\n");
}

}  // namespace
}  // namespace printeremu
