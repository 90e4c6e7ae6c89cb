#include "tools/printeremu/printerlinelock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace printeremu {

namespace {

constexpr int kSettleMs = 1000;
constexpr int kRetryMs = 10;

// A lock just given up can still be held for a moment: a child that another
// thread forked while it was held shares the lock's descriptor until its exec
// closes it. So a held lock is tried again for a while before the line counts
// as served by someone else. False with errno set when it stays held or fails.
bool lockSoon(int fd) {
    for (int waited = 0;; waited += kRetryMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK || waited >= kSettleMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

}  // namespace

std::string boardPrinterLockPath(const std::string& root) {
    return root + "/sim/printer.lock";
}

std::optional<PrinterLineLock> PrinterLineLock::take(const std::string& root, std::string& error) {
    const std::string path = boardPrinterLockPath(root);
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.isValid()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!lockSoon(fd.get())) {
        if (errno != EWOULDBLOCK) {
            error = "cannot lock " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        char owner[32] = "";
        const ssize_t got = ::pread(fd.get(), owner, sizeof owner - 1, 0);
        const std::string pid = got > 0 ? std::string(owner, static_cast<std::size_t>(got)) : "";
        error = "the printer line of " + root + " is served already" +
                (pid.empty() ? std::string() : " by process " + pid.substr(0, pid.find('\n'))) +
                " (a running sim_board or printer_emu); not taking it over";
        return std::nullopt;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return PrinterLineLock(std::move(fd));
}

}  // namespace printeremu
