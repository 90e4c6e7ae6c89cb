// fw_pack: makes, signs and checks firmware images for fw_updater.

#include "tools/fwpack/fwpackcli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return fwpack::runFwPack(args, std::cout, std::cerr, FWPACK_DEFAULT_PUBLIC_KEY,
                             FWPACK_TEST_PUBLIC_KEY);
}
