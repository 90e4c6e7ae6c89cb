// sim_board: makes a simulated board in a directory and runs the register in it.

#include "tools/simboard/simboardcli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return simboard::runSimBoardCli(args, std::cout, std::cerr);
}
