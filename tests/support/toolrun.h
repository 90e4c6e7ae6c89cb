#pragma once

#include "platform/buildconfig.h"
#include "tools/frarchive/cli.h"
#include "tools/frhost/cli.h"

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// What a tool's command line, run in-process, exited with and wrote.
struct ToolRun {
    int exit = -1;
    std::string out;
    std::string err;

    // Both streams, as a terminal shows them when nothing interleaves.
    std::string all() const { return out + err; }
};

// Runs a tool's command line in-process as its main would: argv[0] is
// program, then args. cli is called as cli(argc, argv, out, err).
template <typename Cli>
ToolRun runToolCli(Cli&& cli, const char* program, const std::vector<std::string>& args) {
    std::vector<const char*> argv{program};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.exit = cli(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// fr_host's and fr_archive's command lines.
inline ToolRun runFrHost(const std::vector<std::string>& args) {
    return runToolCli(frhost::runCli, "fr_host", args);
}

// fr_host's command line against the register whose host end is port.
inline ToolRun runFrHostOn(const std::string& port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", port});
    return runFrHost(args);
}

// args with the administrator's login of the build appended.
inline std::vector<std::string> withAdminLogin(std::vector<std::string> args) {
    args.insert(args.end(),
                {"--cashier", "20", "--password", std::to_string(FISCAL_ADMIN_PASSWORD_VALUE)});
    return args;
}

inline ToolRun runFrArchive(const std::vector<std::string>& args) {
    return runToolCli([](int argc, const char* const* argv, std::ostream& out,
                         std::ostream& err) { return frarchive::runCli(argc, argv, out, err); },
                      "fr_archive", args);
}

}  // namespace testing_support
