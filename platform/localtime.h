#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

// The register's stored times, and the times a host sends, are unsigned
// 32-bit seconds since the epoch, good to 2106. A 32-bit time_t, the board's
// unless the build asks for more, would read every one of them from
// January 2038 on as a date in 1901.
static_assert(sizeof(std::time_t) == 8, "the build must give a 64-bit time_t (_TIME_BITS=64)");

// The one way between the register's seconds and a local date and time.
class LocalTime {
  public:
    // The local date and time of seconds; none when the C library cannot
    // give one.
    static std::optional<std::tm> of(std::uint32_t seconds);

    // seconds as local time in strftime's format; empty when it has none.
    static std::string text(std::uint32_t seconds, const char* format);

    // The seconds of a local date and time, when it exists exactly as given
    // (not a day the month lacks, nor an hour that a change to summer time
    // skips) and the register's clock can hold it. The tm_isdst given is not
    // looked at: the time zone decides.
    static std::optional<std::uint32_t> secondsOf(const std::tm& local);

    static constexpr std::uint32_t kLastSecond = 0xFFFFFFFFu;
};

}  // namespace platform
