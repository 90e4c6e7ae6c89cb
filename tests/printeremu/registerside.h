#pragma once

#include "platform/uniquefd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace printeremu::testing {

// The register's end of the printer line, set up as the register sets it:
// 57600 bit/s, 8N1, raw.
class RegisterSide {
  public:
    explicit RegisterSide(const std::string& devicePath)
        : fd_(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios settings{};
        if (fd_.isValid() && ::tcgetattr(fd_.get(), &settings) == 0) {
            ::cfmakeraw(&settings);
            ::cfsetispeed(&settings, B57600);
            ::cfsetospeed(&settings, B57600);
            settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE);
            settings.c_cflag |= CS8 | CLOCAL | CREAD;
            settings.c_cc[VMIN] = 0;
            settings.c_cc[VTIME] = 2;
            configured_ = ::tcsetattr(fd_.get(), TCSANOW, &settings) == 0;
        }
    }

    bool isOpen() const { return fd_.isValid() && configured_; }

    bool send(std::string_view bytes) {
        return ::write(fd_.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // The status query as the register sends it; the answer byte, or nothing
    // when none came within the wait.
    std::optional<std::uint8_t> queryStatus(std::chrono::milliseconds wait) {
        if (!send("\x1bv")) {
            return std::nullopt;
        }
        pollfd readable{fd_.get(), POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) {
            return std::nullopt;
        }
        std::uint8_t answer = 0;
        if (::read(fd_.get(), &answer, 1) != 1) {
            return std::nullopt;
        }
        return answer;
    }

  private:
    platform::UniqueFd fd_;
    bool configured_ = false;
};

}  // namespace printeremu::testing
