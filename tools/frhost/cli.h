#pragma once

#include "tools/frhost/serveoptions.h"

#include <functional>
#include <ostream>

namespace frhost {

// Exit codes of fr_host, for scripts. A wrong command line is 2, as in every
// tool of the register.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 2,     // wrong command line or input file; nothing was sent
    kExitPort = 3,      // the port cannot be opened or used
    kExitTimeout = 4,   // no answer within the wait
    kExitBadFrame = 5,  // CRC mismatch or malformed answer
    kExitRefused = 6,   // the register answered a non-zero status
};

// `fr_host serve`, the HTTP service: in a library of its own, which needs an
// HTTP library that the board's build does not have. The program that links
// it hands it over here before runCli; without it, serve is refused.
using ServeCommand =
    std::function<int(const serve::ServeOptions& options, std::ostream& out, std::ostream& err)>;
void setServeCommand(ServeCommand command);

// The whole command line; main is a thin wrapper so tests run it in-process.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace frhost
