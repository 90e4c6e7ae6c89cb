/*
 * Opens the RTC device and converts between its UTC calendar fields and seconds since the epoch.
 * open gives an RtcDevice that owns the descriptor; read and write each issue one ioctl on it and
 * put the reason in error when they fail.
 */
#include "tools/boardclock/rtcdevice.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>

namespace boardclock {

std::optional<RtcDevice> RtcDevice::open(const char* path, std::string& error) {
    // Read-only access is enough for write too: RTC_SET_TIME asks for a privilege to set the time,
    // not for a writable descriptor.
    platform::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return RtcDevice(std::move(fd));
}

std::optional<std::int64_t> RtcDevice::read(std::string& error) const {
    rtc_time rtc{};
    if (::ioctl(fd_.get(), RTC_RD_TIME, &rtc) != 0) {
        error = std::string("cannot read the RTC: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::tm utc{};
    // rtc_time and std::tm both count years from 1900 and months from 0, so the fields pass over
    // unchanged.
    utc.tm_year = rtc.tm_year;
    utc.tm_mon = rtc.tm_mon;
    utc.tm_mday = rtc.tm_mday;
    utc.tm_hour = rtc.tm_hour;
    utc.tm_min = rtc.tm_min;
    utc.tm_sec = rtc.tm_sec;
    // timegm takes the fields as UTC; mktime would shift the result by the offset of TZ.
    return static_cast<std::int64_t>(::timegm(&utc));
}

bool RtcDevice::write(std::int64_t seconds, std::string& error) const {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (::gmtime_r(&time, &utc) == nullptr) {
        error = "the time " + std::to_string(seconds) + " has no date";
        return false;
    }
    rtc_time rtc{};
    rtc.tm_year = utc.tm_year;
    rtc.tm_mon = utc.tm_mon;
    rtc.tm_mday = utc.tm_mday;
    rtc.tm_hour = utc.tm_hour;
    rtc.tm_min = utc.tm_min;
    rtc.tm_sec = utc.tm_sec;
    rtc.tm_wday = utc.tm_wday;
    rtc.tm_yday = utc.tm_yday;
    if (::ioctl(fd_.get(), RTC_SET_TIME, &rtc) != 0) {
        error = std::string("cannot set the RTC: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace boardclock
