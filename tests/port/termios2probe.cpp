/*
 * Reads and writes line settings straight through the kernel's termios2 ioctls, to inspect a line,
 * to prepare it, or to imitate a driver that refuses them.
 */
#include "termios2probe.h"

#include <cerrno>

#include <asm/termbits.h>
#include <sys/ioctl.h>

const std::uint32_t kBother = BOTHER;
const std::uint32_t kCbaud = CBAUD;

bool readTermios2(int fd, Termios2View& view) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    view.iflag = tio.c_iflag;
    view.oflag = tio.c_oflag;
    view.cflag = tio.c_cflag;
    view.lflag = tio.c_lflag;
    view.ispeed = tio.c_ispeed;
    view.ospeed = tio.c_ospeed;
    view.vmin = tio.c_cc[VMIN];
    view.vtime = tio.c_cc[VTIME];
    return true;
}

bool cookLine(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // Flags are added to the current settings, so speed and control characters stay as read.
    tio.c_lflag |= ICANON | ECHO | ISIG | ECHOE;
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST;
    tio.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

int rejectTermios2(int fd, unsigned long request, void* settings) {
    if (request == TCGETS2 || request == TCSETS2) {
        // Fails the way ioctl does, with -1 and errno, so the caller sees an ordinary driver
        // error.
        errno = ENOSYS;
        return -1;
    }
    return ioctl(fd, request, settings);
}

int rejectTermios2Writes(int fd, unsigned long request, void* settings) {
    if (request == TCSETS2) {
        errno = EINVAL;
        return -1;
    }
    return ioctl(fd, request, settings);
}
