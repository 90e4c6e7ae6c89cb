/*
 * Runs the command line on the standard streams and returns its exit code.
 */
#include "tools/frhost/cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return frhost::runCli(argc, argv, std::cout, std::cerr);
}
