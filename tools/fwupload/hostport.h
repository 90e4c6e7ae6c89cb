#pragma once

#include <string>

namespace fwupload {

// Owns the host's end of the updater's serial line.
class HostPort {
  public:
    HostPort() = default;
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;
    HostPort(HostPort&& other) noexcept;
    HostPort& operator=(HostPort&& other) noexcept;
    ~HostPort();

    // Opens a serial device raw at 921600 baud, 8N1, no flow control: every
    // byte passes unchanged, as the updater's frames need. On failure the
    // port is not open and error says why.
    static HostPort open(const std::string& path, std::string& error);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    explicit HostPort(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Puts a terminal into raw mode at 921600 baud; false with errno set when it
// is no terminal or refuses.
bool configureRawLine(int fd);

}  // namespace fwupload
