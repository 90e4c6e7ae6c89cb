#include "tools/frhost/donetexts.h"

namespace frhost {

std::optional<std::string> doneText(std::string_view command, const std::string& word) {
    for (const DoneText& done : kDoneTexts) {
        if (command == done.command) {
            std::string text = done.text;
            if (done.withWord && !word.empty())
                text += " " + word;
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace frhost
