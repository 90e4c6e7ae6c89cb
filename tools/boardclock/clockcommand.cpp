/*
 * Turns a program name and its arguments into a ClockCommand or a refusal, and converts between
 * date text and seconds. parseClockCommand picks the parser by name; each parser accepts a fixed
 * set of argument lists and answers the rest with a message that names the accepted forms. The
 * shape of a date is checked here, while platform::LocalTime does the conversion to seconds and
 * back.
 */
#include "tools/boardclock/clockcommand.h"

#include "platform/localtime.h"

#include <cctype>

namespace boardclock {

namespace {

constexpr const char* kDateForms = "the forms are: date; date -s 'YYYY-MM-DD HH:MM:SS'";
constexpr const char* kHwclockForms =
    "the forms are: hwclock -s (system clock from the RTC); hwclock -w (RTC from the system "
    "clock)";

// The number of `digits` digits at text[at], or none when any is not one.
std::optional<int> digitsAt(const std::string& text, std::size_t at, std::size_t digits) {
    // The caller must make sure that at + digits lies within text, since the loop does not check
    // it. "0042" gives 42.
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An empty command is what marks a refusal; the accepting returns leave error empty instead.
ParsedClockCommand refused(const std::string& error) {
    return {std::nullopt, error};
}

ParsedClockCommand parseDate(const std::vector<std::string>& args) {
    if (args.empty()) {
        return {ClockCommand{ClockAction::PrintDate, 0}, {}};
    }
    // Date and time must come as one quoted argument: unquoted they make three with the -s, and
    // are refused.
    if (args.size() != 2 || args[0] != "-s") {
        return refused(std::string("date: not a form this board takes; ") + kDateForms);
    }
    const std::optional<std::uint32_t> seconds = secondsOfDateText(args[1]);
    if (!seconds) {
        return refused("date: invalid date '" + args[1] +
                       "': the form is YYYY-MM-DD HH:MM:SS, a time from 1970 to 2106");
    }
    return {ClockCommand{ClockAction::SetDate, *seconds}, {}};
}

ParsedClockCommand parseHwclock(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "-s") {
        return {ClockCommand{ClockAction::SystemFromRtc, 0}, {}};
    }
    if (args.size() == 1 && args[0] == "-w") {
        return {ClockCommand{ClockAction::RtcFromSystem, 0}, {}};
    }
    return refused(std::string("hwclock: not a form this board takes; ") + kHwclockForms);
}

}  // namespace

ParsedClockCommand parseClockCommand(const std::string& name,
                                     const std::vector<std::string>& args) {
    if (name == "date") {
        return parseDate(args);
    }
    if (name == "hwclock") {
        return parseHwclock(args);
    }
    if (name == "board_clock" && !args.empty() && (args[0] == "date" || args[0] == "hwclock")) {
        // Recurses once at most, as the name passed on is date or hwclock: "board_clock date -s X"
        // is parsed as "date" with "-s X".
        return parseClockCommand(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return refused("board_clock: run it as date or hwclock, or as board_clock date|hwclock; " +
                   std::string(kDateForms) + "; " + kHwclockForms);
}

std::optional<std::uint32_t> secondsOfDateText(const std::string& text) {
    // 'YYYY-MM-DD HH:MM:SS', as the register sends it.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // The length check above guarantees that these positions exist.
    const std::optional<int> year = digitsAt(text, 0, 4);
    const std::optional<int> month = digitsAt(text, 5, 2);
    const std::optional<int> day = digitsAt(text, 8, 2);
    const std::optional<int> hour = digitsAt(text, 11, 2);
    const std::optional<int> minute = digitsAt(text, 14, 2);
    const std::optional<int> second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 2038-01-19 becomes 138, 0, 19. Only
    // digits have been checked so far: month 13 goes on to secondsOf as 12.
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = *hour;
    local.tm_min = *minute;
    local.tm_sec = *second;
    return platform::LocalTime::secondsOf(local);
}

std::string dateText(std::uint32_t seconds) {
    return platform::LocalTime::text(seconds, "%a %b %e %H:%M:%S %Z %Y");
}

}  // namespace boardclock
