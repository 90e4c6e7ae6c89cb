#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace simboard {

// sim_board's exit codes.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;
// The board could not be made or started, or a card command failed.
constexpr int kExitBoard = 3;

// Runs sim_board with its arguments (without the program name). "run" serves
// until SIGINT or SIGTERM arrives or the register ends.
int runSimBoardCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace simboard
