/*
 * Opens a pseudo-terminal pair in raw mode and keeps both descriptors until close().
 */
#include "tools/simboard/ptypair.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

namespace simboard {

bool PtyPair::open(std::string& error) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    master_.reset(master);
    slave_.reset(slave);
    // Without close-on-exec, programs started later would inherit both ends and keep the line
    // alive after close().
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // LineRelay::forward() relies on this to get EAGAIN from a full line instead of blocking.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    slaveName_ = name;
    return true;
}

void PtyPair::close() {
    master_.reset();
    slave_.reset();
    slaveName_.clear();
}

}  // namespace simboard
