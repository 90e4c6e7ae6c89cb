#include "platform/localtime.h"

namespace platform {

std::optional<std::tm> LocalTime::of(std::uint32_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        return std::nullopt;
    }
    return local;
}

std::string LocalTime::text(std::uint32_t seconds, const char* format) {
    const std::optional<std::tm> local = of(seconds);
    if (!local) {
        return {};
    }
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, format, &*local);
    return std::string(text, size);
}

std::optional<std::uint32_t> LocalTime::secondsOf(const std::tm& local) {
    std::tm normalised = local;
    normalised.tm_isdst = -1;
    const std::time_t time = std::mktime(&normalised);
    // mktime moves a day the month does not have, or an hour that a change
    // to summer time skips, to another time; -1 is also 23:59:59 of
    // 31.12.1969, which is before the register's clock anyway.
    const bool same = normalised.tm_year == local.tm_year && normalised.tm_mon == local.tm_mon &&
                      normalised.tm_mday == local.tm_mday && normalised.tm_hour == local.tm_hour &&
                      normalised.tm_min == local.tm_min && normalised.tm_sec == local.tm_sec;
    if (!same || time < 0 || time > static_cast<std::time_t>(kLastSecond)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(time);
}

}  // namespace platform
