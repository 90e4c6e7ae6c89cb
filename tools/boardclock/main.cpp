/*
 * Hands the command line to runBoardClock and exits with its result.
 */
#include "tools/boardclock/boardclock.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return boardclock::runBoardClock(std::vector<std::string>(argv, argv + argc));
}
