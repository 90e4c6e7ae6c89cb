#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace simboard {

// A program of the simulated board, started in the board root. It is told
// to end when its parent does, so a crashed test or tool leaves no register
// running behind it.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // logPath empty: the child writes to our standard output. A launcher
    // (e.g. {"qemu-arm", "-L", "/usr/arm-linux-gnueabihf"}) runs the binary:
    // a program built for another machine needs its emulator, found on PATH.
    bool start(const std::string& binary, const std::vector<std::string>& args,
               const std::string& workingDirectory, const std::string& logPath, std::string& error,
               const std::vector<std::string>& launcher = {});
    // SIGTERM, then SIGKILL if it has not ended after a second.
    void stop();
    bool isRunning();
    // Waits for the end; the exit status, or -1 when killed by a signal.
    int wait();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// A launcher command line, e.g. "qemu-arm -L /usr/arm-linux-gnueabihf", as
// its words; blanks separate them, and nothing is quoted.
inline std::vector<std::string> splitLauncher(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

}  // namespace simboard
