// The report commands' arguments and the control tape's answer, up to the
// point where a call would go out.

#include "codec/statuscode.h"
#include "tools/frhost/reports.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using frhost::Answer;

// Builds an answer as if the register had sent it. The status constants are narrowed to the single
// byte an Answer holds.
Answer tapeAnswer(std::int32_t status, const Bytes& data) {
    Answer answer;
    answer.status = static_cast<std::uint8_t>(status);
    answer.data = data;
    return answer;
}

TEST(ControlTapeAnswer, NamesTheLastReceiptAndTheNumberToGoOnFrom) {
    // The receipt number is four bytes, lowest first: 05 00 00 00 is 5, so the hint continues from
    // 5 + 1 = 6.
    const Answer pulled = tapeAnswer(StatusCode::kPaperOut, {0x05, 0x00, 0x00, 0x00});
    EXPECT_EQ(frhost::lastReceiptPrinted(pulled), 5u);
    EXPECT_NE(frhost::controlTapeHint(pulled).find("repeat with control-tape 6"),
              std::string::npos);
    // Zero is a number that was given, meaning no complete receipt; it differs from the empty
    // result of the answers below.
    const Answer none = tapeAnswer(StatusCode::kPaperOut, {0, 0, 0, 0});
    EXPECT_EQ(frhost::lastReceiptPrinted(none), 0u);
    EXPECT_NE(frhost::controlTapeHint(none).find("no receipt was printed completely"),
              std::string::npos);
    // Success, or a refusal before the first receipt, carries no number.
    for (const Answer& quiet :
         {tapeAnswer(StatusCode::kOk, {}), tapeAnswer(StatusCode::kPaperOut, {}),
          tapeAnswer(StatusCode::kNotFound, {1, 2})}) {
        EXPECT_FALSE(frhost::lastReceiptPrinted(quiet).has_value());
        EXPECT_TRUE(frhost::controlTapeHint(quiet).empty());
    }
}

// The words after the command, already split, and whether they should parse.
struct ArgsCase {
    const char* command;
    std::vector<std::string> positional;
    bool accepted;
};

class ReportArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ReportArgsTest, OnlyWellFormedArgumentsMakeACall) {
    std::ostringstream err;
    const auto parsed = frhost::parseReportCommand(GetParam().command, GetParam().positional, err);
    EXPECT_EQ(parsed.has_value(), GetParam().accepted) << err.str();
    // Text on the error stream must go with a refusal and only with one, so a refusal is never
    // silent.
    EXPECT_EQ(err.str().empty(), GetParam().accepted) << err.str();
}

// Shift numbers run from 1, and 65536 is one more than 16 bits hold. Shifts 12 to 5 are accepted,
// so the order of a range is not checked at this point. Each end of a period is one argument with
// both date and time. The number is required for copy but optional for control-tape.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReportArgsTest,
    ::testing::Values(
        ArgsCase{"report", {"x"}, true}, ArgsCase{"report", {"x-sections"}, true},
        ArgsCase{"report", {"registration"}, true}, ArgsCase{"report", {"archive"}, true},
        ArgsCase{"report", {"x", "1"}, false}, ArgsCase{"report", {}, false},
        ArgsCase{"report", {"weekly"}, false}, ArgsCase{"report", {"shifts", "12", "5"}, true},
        ArgsCase{"report", {"shifts", "0", "5"}, false},
        ArgsCase{"report", {"shifts", "1", "65536"}, false},
        ArgsCase{"report", {"shifts", "1"}, false},
        ArgsCase{"report", {"period", "2026-12-18 10:00:00", "2026-12-19 10:00:00"}, true},
        ArgsCase{"report", {"period", "2026-12-18", "2026-12-19 10:00:00"}, false},
        ArgsCase{"copy", {"3"}, true}, ArgsCase{"copy", {"0"}, false},
        ArgsCase{"copy", {"-3"}, false}, ArgsCase{"copy", {}, false},
        ArgsCase{"control-tape", {}, true}, ArgsCase{"control-tape", {"17"}, true},
        ArgsCase{"control-tape", {"x"}, false}, ArgsCase{"control-tape", {"1", "2"}, false}));

}  // namespace
