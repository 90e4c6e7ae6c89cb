/*
 * Finds a program, runs it through ChildProcess with its output going to a temporary file, and
 * hands back exit status and text together. A program that is missing or does not start leaves
 * exit at -1 with the reason in output, so callers can report output either way.
 */
#include "tools/simboard/hostcommand.h"

#include "tools/simboard/childprocess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace simboard {

std::string findHostProgram(const std::string& name) {
    const char* searchPath = std::getenv("PATH");
    std::string dirs = searchPath != nullptr ? searchPath : "/usr/bin:/bin";
    // A user's PATH often lacks the sbin directories.
    dirs += ":/usr/sbin:/sbin";
    // The added directories come last, so a program on the user's PATH is taken first.
    std::istringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');) {
        if (dir.empty()) {
            continue;
        }
        const std::string path = dir + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

HostCommandRun runHostCommand(const std::vector<std::string>& words) {
    HostCommandRun run;
    if (words.empty()) {
        return run;
    }
    const std::string program = findHostProgram(words.front());
    if (program.empty()) {
        run.output = words.front() + " is not installed (scripts/install-deps.sh installs it)";
        return run;
    }
    char pattern[] = "/tmp/sim_board-command-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        run.output = "cannot make a file for the output of " + words.front();
        return run;
    }
    ::close(fd);
    const std::string log = pattern;
    ChildProcess child;
    std::string error;
    // The working directory stays the caller's, so relative paths among the words keep their
    // meaning.
    if (!child.start(program, std::vector<std::string>(words.begin() + 1, words.end()), ".", log,
                     error)) {
        run.output = error;
    } else {
        // The log is read only after the end, when it is whole; a file, unlike a pipe, does not
        // stall a child that writes much.
        run.exit = child.wait();
        std::ifstream in(log, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        run.output = text.str();
    }
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return run;
}

}  // namespace simboard
