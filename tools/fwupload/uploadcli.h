#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fwupload {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,
    kExitImageFile = 3,  // the image cannot be read
    kExitPort = 4,       // the serial port cannot be opened
    kExitNoReply = 5,    // no valid reply came: line closed, time-out, garbage
    kExitRefused = 6,    // the updater answered with a refusal
};

// Runs fw_upload with its arguments (without the program name). The progress
// bar goes to err when showProgress is set.
int runFwUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress);

std::string fwUploadHelp();

}  // namespace fwupload
