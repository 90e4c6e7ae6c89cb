// The reports: their words are checked by the reports' own parser.

#include "tools/frhost/clicommands.h"
#include "tools/frhost/reports.h"

#include <memory>
#include <sstream>
#include <vector>

namespace frhost::cli {

// A report command: its words, checked by the reports' own parser.
Define report(const char* name, std::vector<ReportWord> words) {
    return [name, words](CLI::App& command) -> Run {
        struct Args {
            std::vector<std::string> words;
            LoginArgs login;
        };
        auto args = std::make_shared<Args>();
        args->words.resize(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            CLI::Option* word = argument(command, words[i].name, args->words[i], words[i].help);
            if (words[i].required)
                word->required();
        }
        addLogin(command, args->login);
        return [args, name](Session& session) -> int {
            std::vector<std::string> given;
            for (const std::string& word : args->words) {
                if (!word.empty())
                    given.push_back(word);
            }
            std::ostringstream why;
            const std::optional<ReportCommand> parsed = parseReportCommand(name, given, why);
            if (!parsed) {
                // "fr_host: what is wrong\n", as the reports write it.
                std::string message = why.str();
                const std::string tool = "fr_host: ";
                if (message.rfind(tool, 0) == 0)
                    message.erase(0, tool.size());
                while (!message.empty() && message.back() == '\n')
                    message.pop_back();
                return session.usage(message);
            }
            if (int rc = session.connect())
                return rc;
            const CallResult result = parsed->run(session.client(), args->login.login());
            if (parsed->controlTape && result.ok())
                session.err() << controlTapeHint(result.answer);
            // The report's kind or the copied document's number says which.
            return session.done(result, given.empty() ? "" : given.front());
        };
    };
}

}  // namespace frhost::cli
