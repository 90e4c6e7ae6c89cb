#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fwupload {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,
    kExitImageFile = 3,     // the image (or the --key file) cannot be read
    kExitPort = 4,          // the serial port cannot be opened
    kExitNoReply = 5,       // no valid reply came: line closed, time-out, garbage
    kExitRefused = 6,       // the updater answered with a refusal
    kExitNotImage = 7,      // the file is no well-formed firmware image; nothing was sent
    kExitBadSignature = 8,  // the image's signature does not verify with --key; nothing was sent
};

// Runs fw_upload with its arguments (without the program name). The progress
// bar and the elapsed time of writing and comparing go to err when
// showProgress is set.
int runFwUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress);

}  // namespace fwupload
