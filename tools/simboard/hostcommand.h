#pragma once

#include <string>
#include <vector>

namespace simboard {

// What a program of the build machine (mkfs.fat, dtc, mcopy, fsck.fat, ...)
// exited with and wrote, standard output and error together.
struct HostCommandRun {
    int exit = -1;  // -1 when it could not be started or was killed
    std::string output;

    bool ok() const { return exit == 0; }
};

// Runs a program to its end with the given words as its command line, never
// through a shell: a board root's path is one word whatever it holds. The
// program is looked for on PATH and in the system directories where Debian
// keeps the file system tools.
HostCommandRun runHostCommand(const std::vector<std::string>& words);

// The path of a program of the build machine, empty when there is none.
std::string findHostProgram(const std::string& name);

}  // namespace simboard
