#pragma once

#include <string>
#include <vector>

namespace boardclock {

// Runs the board's date or hwclock as argv asks (argv[0] names which) and
// returns the exit code: 0 done, 1 refused or failed, with the reason on
// standard error.
int runBoardClock(const std::vector<std::string>& argv);

}  // namespace boardclock
