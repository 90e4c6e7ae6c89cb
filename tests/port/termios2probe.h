#pragma once

#include <cstdint>

// The kernel's termios2 view of a line, read apart from the C library's
// <termios.h>, which cannot share a file with the kernel's definitions.
struct Termios2View {
    std::uint32_t iflag = 0;
    std::uint32_t oflag = 0;
    std::uint32_t cflag = 0;
    std::uint32_t lflag = 0;
    std::uint32_t ispeed = 0;
    std::uint32_t ospeed = 0;
    unsigned vmin = 0;
    unsigned vtime = 0;
};

bool readTermios2(int fd, Termios2View& view);
// Puts the line into a cooked state (canonical, echo, parity, flow control).
bool cookLine(int fd);

// Stand-ins for a driver's settings requests, for rs::SerialPort: one that
// knows no termios2 at all, as qemu-user, and one that reads termios2 but
// refuses to write it. Every other request reaches the real line.
int rejectTermios2(int fd, unsigned long request, void* settings);
int rejectTermios2Writes(int fd, unsigned long request, void* settings);

extern const std::uint32_t kBother;
extern const std::uint32_t kCbaud;
