#pragma once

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

// The whole command line; main is a thin wrapper so tests run it in-process.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace frhost
