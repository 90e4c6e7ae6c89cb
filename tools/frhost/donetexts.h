#pragma once

// What fr_host prints after a command whose success answer carries no data:
// one line that says what was done, rather than an empty answer.

#include <optional>
#include <string>
#include <string_view>

namespace frhost {

struct DoneText {
    const char* command;
    const char* text;
    // The text is followed by the command's first word: the report's kind,
    // the copied document's number.
    bool withWord = false;
};

// Every such command of fr_host, in one place, so that the lines read alike.
inline constexpr DoneText kDoneTexts[] = {
    {"set-serial", "serial number set"},        {"print", "text printed"},
    {"print-raw", "bytes sent to the printer"}, {"cut", "paper cut"},
    {"cancel", "document cancelled"},           {"report", "printed report", true},
    {"copy", "printed copy of document", true}, {"control-tape", "printed control tape"},
};

// The line of command, with word where its entry takes one; nothing for a
// command that is not in the table.
std::optional<std::string> doneText(std::string_view command, const std::string& word = "");

}  // namespace frhost
