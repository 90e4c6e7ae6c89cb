#pragma once

#include "tools/simboard/machineboard.h"
#include "tools/simboard/machineroot.h"

#include <ostream>
#include <string>

namespace simboard {

// sim_board's commands on an emulated board; each returns sim_board's exit
// code.
int makeMachineBoard(const std::string& root, const MachineMakeOptions& options, std::ostream& out,
                     std::ostream& err);
// Boots the board and runs it until interrupted or its power is cut.
int runMachineBoard(const std::string& root, const MachineStartOptions& options, std::ostream& out,
                    std::ostream& err);
// Kills the running machine and reports what fsck.fat -n finds on the card.
int cutMachineBoardPower(const std::string& root, std::ostream& out, std::ostream& err);
// pull, insert, or export into directory.
int changeMachineCard(const std::string& root, const std::string& action,
                      const std::string& directory, std::ostream& out, std::ostream& err);

}  // namespace simboard
