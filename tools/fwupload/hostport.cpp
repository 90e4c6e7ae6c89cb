/*
 * Opens a serial device, puts it into raw mode and owns its descriptor, where -1 stands for none,
 * so that a move empties its source and each descriptor is closed once.
 */
#include "tools/fwupload/hostport.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace fwupload {

HostPort::HostPort(HostPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostPort& HostPort::operator=(HostPort&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HostPort::~HostPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool configureRawLine(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    settings.c_cflag |= CLOCAL | CREAD | CS8;
    // With both at 0 a read returns at once with whatever has arrived; waiting is left to poll().
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B921600);
    cfsetospeed(&settings, B921600);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

HostPort HostPort::open(const std::string& path, std::string& error) {
    HostPort port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!port.isOpen()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return port;
    }
    if (!configureRawLine(port.fd())) {
        error = "cannot set up " + path + " as a serial line: " + std::strerror(errno);
        // port still holds the open descriptor; its destructor closes it on this return, after
        // errno has been read.
        return HostPort();
    }
    return port;
}

}  // namespace fwupload
