#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace frhost {

// Exit codes of fr_host, for scripts.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitPort = 2,
    kExitTimeout = 3,
    kExitBadFrame = 4,  // CRC mismatch or malformed answer
    kExitRefused = 5,   // the register answered a non-zero status
};

// `fr_host serve`, the HTTP service: in a library of its own, which needs an
// HTTP library that the board's build does not have. The program that links
// it hands it over here before runCli; without it, serve is refused.
using ServeCommand =
    std::function<int(const std::string& port, int timeoutMs, const std::vector<std::string>& args,
                      std::ostream& out, std::ostream& err)>;
void setServeCommand(ServeCommand command);

// The whole command line; main is a thin wrapper so tests run it in-process.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace frhost
