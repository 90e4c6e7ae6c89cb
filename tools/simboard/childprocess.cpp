/*
 * Forks and runs a program, then follows it by pid_, which is -1 while there is no child to wait
 * for. isRunning, wait and stop reap the child through waitpid, and whichever does so first clears
 * pid_, so a later call does not signal a number the system may have given to another process.
 */
#include "tools/simboard/childprocess.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simboard {

bool ChildProcess::start(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& workingDirectory, const std::string& logPath,
                         std::string& error, const std::vector<std::string>& launcher) {
    // The child runs in workingDirectory: a relative path must not change
    // meaning there.
    std::error_code ec;
    const std::string program = std::filesystem::absolute(binary, ec).string();
    if (ec || ::access(program.c_str(), X_OK) != 0) {
        error = "cannot run " + binary + ": " + std::strerror(errno);
        return false;
    }
    // Built before the fork, since little more than system calls is allowed in the child of a
    // process with threads.
    std::vector<char*> argv;
    for (const std::string& word : launcher)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come.
        if (::getppid() != parent)
            ::_exit(127);
        if (::chdir(workingDirectory.c_str()) != 0)
            ::_exit(127);
        // Opened after chdir, so a relative logPath counts from workingDirectory.
        if (!logPath.empty()) {
            int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log < 0)
                ::_exit(127);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        if (launcher.empty())
            ::execv(program.c_str(), argv.data());
        else
            ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::isRunning() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // Reaping here drops the exit status: a wait() after it returns -1.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::stop() {
    if (!isRunning())
        return;
    ::kill(pid_, SIGTERM);
    // 100 rounds of 10 ms make up the second of grace.
    for (int i = 0; i < 100; ++i) {
        if (!isRunning())
            return;
        ::usleep(10 * 1000);
    }
    ::kill(pid_, SIGKILL);
    wait();
}

}  // namespace simboard
