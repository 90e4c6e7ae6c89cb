#pragma once

#include "platform/uniquefd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace boardclock {

// The board's real-time clock through the kernel's RTC interface. It keeps
// UTC. The kernel's rtc_time carries the year as a plain int, so its ioctls
// have no 2038 limit; the clock chip's own range is the driver's to check.
class RtcDevice {
  public:
    static constexpr const char* kPath = "/dev/rtc0";

    // The device at path, or none with the reason in error.
    static std::optional<RtcDevice> open(const char* path, std::string& error);

    // The RTC's time in seconds since the epoch.
    std::optional<std::int64_t> read(std::string& error) const;
    bool write(std::int64_t seconds, std::string& error) const;

  private:
    explicit RtcDevice(platform::UniqueFd fd) : fd_(std::move(fd)) {}

    platform::UniqueFd fd_;
};

}  // namespace boardclock
