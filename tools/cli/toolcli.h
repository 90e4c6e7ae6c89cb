#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The one command-line convention of the tools:
// - --help (and -h) on the tool and on every command prints its help to
//   standard output and exits 0;
// - a usage error prints "TOOL: what is wrong (see TOOL --help)" to standard
//   error and exits 2, the same code in every tool;
// - --opt=value and --opt value both work, and -- ends the options;
// - every help ends with the tool's exit code table, in the one layout that
//   the README shows too.
namespace toolcli {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

struct ExitCode {
    int code;
    std::string meaning;
};

// "Exit codes:" and one line per code: two spaces, the code right-aligned in
// two columns, two spaces and the meaning.
std::string exitCodesText(const std::vector<ExitCode>& codes);

// Sets the help flag and the exit code table of app and of every command it
// has; call it once the commands are added.
void finishApp(CLI::App& app, const std::vector<ExitCode>& codes);

// Parses args (without the program name). Nothing when the tool goes on;
// otherwise the exit code to end with: 0 once the help was printed to out, 2
// once the usage error was printed to err.
std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// A usage error that the tool finds after parsing, in the same form; where
// is the command it belongs to (for the help it points to). Returns 2.
int usageError(const CLI::App& where, const std::string& message, std::ostream& err);

}  // namespace toolcli
