#pragma once

#include <ostream>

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

// The whole command line; main is a thin wrapper so tests run it in-process.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace frhost
