/*
 * Checks how date text becomes seconds and back, and which clock action a command name with its
 * arguments stands for. The tests run over tables of cases and set a time zone first, because the
 * text is read and printed as local time.
 */
#include "tools/boardclock/clockcommand.h"

#include <gtest/gtest.h>

#include "support/timezone.h"

namespace {

using boardclock::ClockAction;
using boardclock::parseClockCommand;
using testing_support::TimeZone;

// The text the register sends, read as the time it means, on the 32-bit
// board too: a 32-bit time_t took nothing past 2038-01-19 03:14:07.
TEST(BoardDate, ReadsTheRegistersFormToTheLastSecond) {
    // An empty seconds marks a text that must be refused. The zone strings have the POSIX sign, so
    // MSK-3 is three hours ahead of UTC: 06:14:08 there is 03:14:08 UTC, the same 0x80000000 as in
    // the UTC0 row. The accepted range ends at 0xFFFFFFFF, the last value of an unsigned 32-bit
    // count.
    const struct {
        const char* zone;
        const char* text;
        std::optional<std::uint32_t> seconds;
    } cases[] = {
        {"UTC0", "1970-01-01 00:00:00", 0u},
        {"UTC0", "2038-01-19 03:14:07", 0x7FFFFFFFu},
        {"UTC0", "2038-01-19 03:14:08", 0x80000000u},
        {"UTC0", "2038-01-20 03:14:08", 0x80000000u + 86400u},
        {"MSK-3", "2038-01-19 06:14:08", 0x80000000u},
        {"UTC0", "2106-02-07 06:28:15", 0xFFFFFFFFu},
        // Past what the register's clock holds, or before it.
        {"UTC0", "2106-02-07 06:28:16", std::nullopt},
        {"UTC0", "1969-12-31 23:59:59", std::nullopt},
        // A day or a second that does not exist.
        {"UTC0", "2038-02-29 00:00:00", std::nullopt},
        {"UTC0", "2038-01-19 03:14:60", std::nullopt},
        {"UTC0", "2038-13-01 00:00:00", std::nullopt},
        // Not the form.
        {"UTC0", "2038-01-19T03:14:08", std::nullopt},
        {"UTC0", "2038-1-19 03:14:08", std::nullopt},
        {"UTC0", "2038-01-19 03:14:08 ", std::nullopt},
        {"UTC0", "+038-01-19 03:14:08", std::nullopt},
        {"UTC0", "2038-01-19", std::nullopt},
        {"UTC0", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " '" + c.text + "'");
        const TimeZone zone(c.zone);
        // Compares two optionals, so one line covers both outcomes: a refused text has to give
        // nullopt.
        EXPECT_EQ(boardclock::secondsOfDateText(c.text), c.seconds);
        if (c.seconds) {
            const auto parsed = parseClockCommand("date", {"-s", c.text});
            // An accepted text must also pass through the whole command and give the same seconds.
            // The assertion stops the test before an empty command is dereferenced.
            ASSERT_TRUE(parsed.command) << parsed.error;
            EXPECT_EQ(parsed.command->action, ClockAction::SetDate);
            EXPECT_EQ(parsed.command->seconds, *c.seconds);
        }
    }
}

TEST(BoardDate, PrintsTheTimeAsDateDoes) {
    const TimeZone zone("UTC0");
    EXPECT_EQ(boardclock::dateText(0x80000000u), "Tue Jan 19 03:14:08 UTC 2038");
    // A day of one digit is padded with a space, hence the two spaces before the 7.
    EXPECT_EQ(boardclock::dateText(0xFFFFFFFFu), "Sun Feb  7 06:28:15 UTC 2106");
}

// Only what the register and the board's init run is taken; anything else is
// refused with the forms there are, before any clock is touched.
TEST(BoardClockCommand, TakesTheBoardsFormsAndRefusesTheRest) {
    const TimeZone zone("UTC0");
    // An empty action marks a refusal. The board_clock rows take the command from the first
    // argument instead of the program name. The date and time must come as one argument: split in
    // two, they are refused.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<ClockAction> action;
    } cases[] = {
        {"date", {}, ClockAction::PrintDate},
        {"date", {"-s", "2038-01-19 03:14:08"}, ClockAction::SetDate},
        {"hwclock", {"-s"}, ClockAction::SystemFromRtc},
        {"hwclock", {"-w"}, ClockAction::RtcFromSystem},
        {"board_clock", {"hwclock", "-w"}, ClockAction::RtcFromSystem},
        {"date", {"-s", "@2147483648"}, std::nullopt},
        {"date", {"-s"}, std::nullopt},
        {"date", {"-u"}, std::nullopt},
        {"date", {"-s", "2038-01-19", "03:14:08"}, std::nullopt},
        {"hwclock", {}, std::nullopt},
        {"hwclock", {"-r"}, std::nullopt},
        {"hwclock", {"-w", "-u"}, std::nullopt},
        {"board_clock", {}, std::nullopt},
        {"board_clock", {"ls"}, std::nullopt},
        {"clock", {"-w"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The joined line only names the case in a failure message; the parser gets the arguments
        // separately.
        std::string line = c.name;
        for (const std::string& arg : c.args) {
            line += " " + arg;
        }
        SCOPED_TRACE(line);
        const boardclock::ParsedClockCommand parsed = parseClockCommand(c.name, c.args);
        if (c.action) {
            ASSERT_TRUE(parsed.command) << parsed.error;
            EXPECT_EQ(parsed.command->action, *c.action);
        } else {
            EXPECT_FALSE(parsed.command);
            // A refusal must also explain itself: the message has to contain the word "form".
            EXPECT_NE(parsed.error.find("form"), std::string::npos) << parsed.error;
        }
    }
}

}  // namespace
