#include "tests/updater/harness/simulatedupdater.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace updatertest {
namespace {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in the string
// itself, so pattern then holds the real name; an empty result means failure.
std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/updater-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

// Raw mode turns off echo, line editing and newline translation. Without it a data byte such as
// 0x04 would be taken as end of input.
bool makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out write errors still hidden by the buffer.
    return static_cast<bool>(out.flush());
}

TempDir::TempDir() : path_(makeTempDir()) {}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::unique_ptr<SimulatedUpdater> SimulatedUpdater::start(const std::string& binary,
                                                          const Options& options,
                                                          std::string& error) {
    std::unique_ptr<SimulatedUpdater> updater(new SimulatedUpdater());
    updater->root_ = makeTempDir();
    if (updater->root_.empty()) {
        error = "cannot make a board root";
        return nullptr;
    }
    std::filesystem::create_directories(updater->root_ + "/dev");
    std::filesystem::create_directories(updater->root_ + "/sim");
    for (const Partition& partition : options.partitions) {
        if (!writeFileBytes(updater->partitionPath(partition.device),
                            std::vector<std::uint8_t>(partition.sizeBytes, partition.fill))) {
            error = "cannot make the partition files";
            return nullptr;
        }
    }
    char slaveName[256] = "";
    if (::openpty(&updater->master_, &updater->slave_, slaveName, nullptr, nullptr) != 0 ||
        !makeRaw(updater->master_) || !makeRaw(updater->slave_)) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return nullptr;
    }
    ::fcntl(updater->master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(updater->slave_, F_SETFD, FD_CLOEXEC);
    if (::symlink(slaveName, (updater->root_ + "/dev/ttyGS1").c_str()) != 0) {
        error = std::string("cannot link dev/ttyGS1: ") + std::strerror(errno);
        return nullptr;
    }

    std::vector<std::string> argvText = options.launcher;
    argvText.push_back(binary);
    argvText.insert(argvText.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string logPath = updater->root_ + "/updater.log";
    const std::string errorPath = updater->root_ + "/updater.err";

    updater->pid_ = ::fork();
    if (updater->pid_ < 0) {
        error = std::string("cannot start fw_updater: ") + std::strerror(errno);
        return nullptr;
    }
    if (updater->pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0 || ::chdir(updater->root_.c_str()) != 0) {
            ::_exit(126);
        }
        if (options.launcher.empty()) {
            ::execv(argv[0], argv.data());
        } else {
            ::execvp(argv[0], argv.data());
        }
        ::_exit(127);
    }
    if (!updater->waitForLog("Opened serial", 5000)) {
        error = "fw_updater did not open its serial line; it printed: " + updater->log();
        return nullptr;
    }
    return updater;
}

SimulatedUpdater::~SimulatedUpdater() {
    // A start that failed before the fork leaves -1 here, and kill with -1 would signal every
    // process the user may signal. The child is reaped before its directory is removed, so it can
    // no longer write there.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string SimulatedUpdater::partitionPath(std::uint32_t device) const {
    return root_ + "/dev/mtd" + std::to_string(device);
}

std::vector<std::uint8_t> SimulatedUpdater::partition(std::uint32_t device) const {
    return readFileBytes(partitionPath(device));
}

std::string SimulatedUpdater::log() const {
    const std::vector<std::uint8_t> bytes = readFileBytes(root_ + "/updater.log");
    return std::string(bytes.begin(), bytes.end());
}

bool SimulatedUpdater::waitForLog(const std::string& text, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole log is searched on each pass, so text printed before the call counts, and a
    // timeout of 0 still gets one look.
    while (log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace updatertest
