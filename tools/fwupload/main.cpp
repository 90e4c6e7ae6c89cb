// fw_upload: loads a firmware image into fw_updater over its serial line.

#include "tools/fwupload/uploadcli.h"

#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return fwupload::runFwUpload(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
