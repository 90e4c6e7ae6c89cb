#include "tools/printeremu/printerlinelock.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace printeremu {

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
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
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
