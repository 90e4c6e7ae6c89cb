#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printeremu {

// Exit codes of printer_emu.
constexpr int kExitOk = 0;
// The emulator could not start, or failed while it ran.
constexpr int kExitFailure = 1;
// The command line was wrong.
constexpr int kExitUsage = 2;

// Where the files of a board root are: the printer line's link, the paper
// and the condition file that `printer_emu state` writes.
std::string boardPrinterLinkPath(const std::string& root);
std::string boardPaperPath(const std::string& root);
std::string boardConditionFilePath(const std::string& root);

// Whether root is a board root as sim_board makes it: dev/, nv/ and sim/.
bool isBoardRoot(const std::string& root);

// The command line without the program name; messages go to out and err.
// "run" serves until SIGINT or SIGTERM arrives.
int runPrinterEmuCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace printeremu
