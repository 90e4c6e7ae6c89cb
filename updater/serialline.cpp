#include "updater/serialline.h"

#include "updater/log.h"
#include "updater/updaterboard.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace updater {

SerialLine::SerialLine(const Board& board, std::string device)
    : board_(board), device_(std::move(device)) {}

bool SerialLine::ensureOpen() {
    if (fd_.isValid()) {
        return true;
    }
    fd_.reset(::open(board_.path(device_).c_str(), O_RDWR | O_NOCTTY | O_DSYNC | O_CLOEXEC));
    if (!fd_.isValid()) {
        // Tried again ten times a second while the line is missing: one line
        // per cause, not one per try.
        if (errno != lastOpenError_) {
            lastOpenError_ = errno;
            logSystemError("Serial port open failed: " + device_);
        }
        return false;
    }
    lastOpenError_ = 0;
    configure();
    logPrintf("Opened serial %s\n", device_.c_str());
    return true;
}

void SerialLine::configure() {
    termios settings{};
    if (::tcgetattr(fd_.get(), &settings) != 0) {
        logSystemError("tcgetattr");
        return;
    }
    cfsetispeed(&settings, B921600);
    cfsetospeed(&settings, B921600);
    settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    // Left on, these would alter or swallow bytes of binary data: ICRNL turns 0x0D into 0x0A, and
    // IXON takes 0x11 and 0x13 as flow control.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_.get(), TCSANOW, &settings) != 0) {
        logSystemError("tcsetattr");
    }
}

// Gives -1 only when the line cannot be opened; a timeout, a signal or a failed read gives 0.
std::ptrdiff_t SerialLine::readSerial(std::uint8_t* buffer, std::size_t count) {
    if (!ensureOpen()) {
        return -1;
    }
    pollfd waitFor{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, kReadWaitMs);
    if (ready < 0) {
        if (errno != EINTR) {
            logSystemError("Select failed");
        }
        return 0;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t got = ::read(fd_.get(), buffer, count);
    if (got < 0) {
        if (errno == EINTR) {
            return 0;
        }
        logSystemError("Read failed");
        fd_.reset();
        return 0;
    }
    // Poll reported the line ready, so zero bytes mean a hangup here, not an idle line.
    if (got == 0) {
        logText("Read EOF\n");
        fd_.reset();
        return 0;
    }
    return got;
}

std::ptrdiff_t SerialLine::writeSerial(const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (!ensureOpen()) {
            return -1;
        }
        const ssize_t written = ::write(fd_.get(), bytes + done, count - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            // Named once per cause, as a failed open is, not once per try.
            if (errno != lastWriteError_) {
                lastWriteError_ = errno;
                logSystemError("Write failed");
            }
            fd_.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(kWriteRetryPauseMs));
            continue;
        }
        lastWriteError_ = 0;
        done += static_cast<std::size_t>(written);
    }
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace updater
