#pragma once

#include <ostream>

namespace frarchive {

// Exit codes of fr_archive, for scripts.
enum ExitCode {
    kExitOk = 0,
    kExitDiscrepancy = 1,  // verify found something that is not as the register keeps it
    kExitUsage = 2,
    kExitUnreadable = 3,  // the archive, or a file given with it, cannot be read
};

struct CliTerminal {
    // Whether err is a terminal, where verify draws its progress bar.
    bool errIsTerminal = false;
};

// The whole command line; main is a thin wrapper so tests run it in-process.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           CliTerminal terminal = {});

}  // namespace frarchive
