#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boardclock {

// What the board's date and hwclock are asked to do: exactly the forms the
// register and the board's init use, nothing more.
enum class ClockAction {
    PrintDate,      // date
    SetDate,        // date -s 'YYYY-MM-DD HH:MM:SS'
    SystemFromRtc,  // hwclock -s
    RtcFromSystem,  // hwclock -w
};

struct ClockCommand {
    ClockAction action = ClockAction::PrintDate;
    std::uint32_t seconds = 0;  // SetDate: the time to set
};

// A command, or why there is none.
struct ParsedClockCommand {
    std::optional<ClockCommand> command;
    std::string error;
};

// The command of a program run as `name` (date or hwclock, the last part of
// its argv[0]) with args; as board_clock, the first argument names it.
ParsedClockCommand parseClockCommand(const std::string& name, const std::vector<std::string>& args);

// The seconds of 'YYYY-MM-DD HH:MM:SS' in the local time of TZ (unset: UTC),
// when the text has exactly that form and the time exists and lies in the
// register's range, 1970 to 2106.
std::optional<std::uint32_t> secondsOfDateText(const std::string& text);

// seconds as date prints them: "Tue Jan 19 03:14:08 UTC 2038".
std::string dateText(std::uint32_t seconds);

}  // namespace boardclock
