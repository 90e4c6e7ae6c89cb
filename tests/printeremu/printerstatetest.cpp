/*
 * Checks how printer conditions are spelled and how they pass through a file. The table turns
 * words into a status byte and a paper-present flag and back again; the file test uses one
 * ConditionFile to write and another to poll, as the command and a running emulator do.
 */
#include "tests/printeremu/tempdir.h"
#include "tools/printeremu/printerstate.h"

#include <fstream>

#include <gtest/gtest.h>

namespace printeremu {
namespace {

struct WordCase {
    const char* word;
    // Empty for a printer that gives no answer.
    std::optional<std::uint8_t> status;
    bool paperPresent;
};

void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.word;
}

class ConditionWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(ConditionWords, GiveTheSensorBitsOfARealPrinter) {
    const WordCase& c = GetParam();
    const std::optional<PrinterCondition> condition = parseCondition(c.word);
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->statusByte(), c.status);
    EXPECT_EQ(condition->paperPresent(), c.paperPresent);
    // Compares conditions, not words, because " ready\n" and "0x0e" need not come back spelled as
    // they went in.
    EXPECT_EQ(parseCondition(conditionWord(*condition)), condition) << "round trip";
}

// Paper counts as missing only when both bits of 0x0C are set: 0x0C, 0x0E and 0x0F have both,
// while 0x04 has one and still means paper is present.
INSTANTIATE_TEST_SUITE_P(
    All, ConditionWords,
    ::testing::Values(WordCase{"ready", 0x00, true}, WordCase{"near-end", 0x03, true},
                      WordCase{"paper-out", 0x0F, false}, WordCase{"silent", std::nullopt, false},
                      WordCase{"0x0C", 0x0C, false}, WordCase{"0x0e", 0x0E, false},
                      WordCase{"0x04", 0x04, true}, WordCase{" ready\n", 0x00, true}));

// Words are case-sensitive, and a raw byte needs "0x" with exactly two hex digits, so "0x1",
// "0x123" and "12" all fail.
TEST(ConditionWords, RejectsAnythingElse) {
    for (const char* word : {"", "full", "Ready", "0x1", "0x123", "0xZZ", "12"}) {
        EXPECT_FALSE(parseCondition(word)) << word;
    }
}

TEST(ConditionFileTest, ReportsEachWrittenChangeOnceAndBadContentOnce) {
    testing::TempDir dir;
    ConditionFile writer(dir.path() / "printer.state");
    ConditionFile reader(dir.path() / "printer.state");
    std::string error;
    EXPECT_FALSE(reader.pollChange(error)) << "missing file";
    EXPECT_TRUE(error.empty());

    ASSERT_TRUE(writer.write(*parseCondition("paper-out")));
    EXPECT_EQ(reader.pollChange(error), parseCondition("paper-out"));
    EXPECT_FALSE(reader.pollChange(error)) << "unchanged";

    std::ofstream(writer.path()) << "jammed\n";
    EXPECT_FALSE(reader.pollChange(error));
    EXPECT_NE(error.find("not a printer state: \"jammed\""), std::string::npos) << error;
    // Cleared so that the last check can tell a repeated report from the old text.
    error.clear();
    EXPECT_FALSE(reader.pollChange(error));
    EXPECT_TRUE(error.empty()) << "told once";
}

}  // namespace
}  // namespace printeremu
