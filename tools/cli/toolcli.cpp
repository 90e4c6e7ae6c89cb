#include "tools/cli/toolcli.h"

#include <algorithm>
#include <cstdio>

namespace toolcli {
namespace {

const CLI::App& rootOf(const CLI::App& app) {
    const CLI::App* root = &app;
    while (root->get_parent() != nullptr) {
        root = root->get_parent();
    }
    return *root;
}

// "fw_pack pack" for the pack command of fw_pack.
std::string commandPath(const CLI::App& app) {
    std::string path = app.get_name();
    for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) {
        path = up->get_name() + " " + path;
    }
    return path;
}

// The command that was being parsed when the error came: the deepest one
// the command line selected.
const CLI::App& deepestSelected(const CLI::App& app) {
    const std::vector<CLI::App*> selected = app.get_subcommands();
    return selected.empty() ? app : deepestSelected(*selected.front());
}

bool hasCommands(const CLI::App& app) {
    return !app.get_subcommands([](const CLI::App*) { return true; }).empty();
}

std::string unexpected(const std::string& first, const CLI::App& where) {
    if (!first.empty() && first[0] == '-') {
        return "unknown option " + first;
    }
    if (hasCommands(where) && where.get_subcommands().empty()) {
        return "unknown command " + first;
    }
    return "unexpected argument " + first;
}

// The command an option of the error belongs to: a tool's own options may
// be given after a command, and their help is the tool's.
const CLI::App& ownerOf(const std::string& message, const CLI::App& where) {
    const std::string name = message.substr(0, message.find_first_of(": "));
    for (const CLI::App* app = &where; app != nullptr; app = app->get_parent()) {
        if (!name.empty() && app->get_option_no_throw(name) != nullptr) {
            return *app;
        }
    }
    return where;
}

std::string describe(const CLI::ParseError& error, const CLI::App& where) {
    const std::string what = error.what();
    const std::string name = error.get_name();
    // A missing option or command is most often a misspelt one: the word
    // that was not understood comes first.
    const std::vector<std::string> leftOver = where.remaining();
    if (name == "RequiredError" && !leftOver.empty()) {
        return unexpected(leftOver.front(), where);
    }
    if (name == "ArgumentMismatch") {
        // "--port: 1 required TEXT missing"
        const auto colon = what.find(':');
        if (colon != std::string::npos && what.find("missing") != std::string::npos) {
            return what.substr(0, colon) + " needs a value";
        }
        return what;
    }
    if (name == "RequiredError") {
        if (what.find("subcommand") != std::string::npos) {
            return "no command given";
        }
        return what;
    }
    if (name == "ExtrasError" || what.find("not expected: ") != std::string::npos) {
        const auto list = what.find("expected: ");
        std::string first = list == std::string::npos ? what : what.substr(list + 10);
        return unexpected(first.substr(0, first.find(' ')), where);
    }
    return what;
}

}  // namespace

std::string exitCodesText(const std::vector<ExitCode>& codes) {
    std::string text = "Exit codes:\n";
    for (const ExitCode& code : codes) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d", code.code);
        text += "  " + std::string(number) + "  " + code.meaning + "\n";
    }
    return text;
}

void finishApp(CLI::App& app, const std::vector<ExitCode>& codes) {
    app.set_help_flag("-h,--help", "print this help and exit");
    // A command's own footer (the JSON its file takes) comes first.
    const std::string own = app.get_footer();
    app.footer((own.empty() ? "" : own + "\n") + exitCodesText(codes));
    // Shared by every command of the tool.
    app.get_formatter()->label("Positionals", "Arguments");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("TEXT", "");
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        sub->group("Commands");
        finishApp(*sub, codes);
    }
}

std::optional<int> parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    // CLI11 takes a vector of arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        const CLI::App& where = deepestSelected(app);
        const std::string message = describe(error, where);
        return usageError(ownerOf(message, where), message, err);
    }
    return std::nullopt;
}

int usageError(const CLI::App& where, const std::string& message, std::ostream& err) {
    err << rootOf(where).get_name() << ": " << message << " (see " << commandPath(where)
        << " --help)\n";
    return kExitUsage;
}

}  // namespace toolcli
