/*
 * Carries out the four clock actions: printing or setting the system clock, and copying the time
 * between it and the RTC. runBoardClock reduces argv[0] to a program name, has parseClockCommand
 * turn the arguments into a ClockCommand, and dispatches to one function per action. These
 * functions return the exit code themselves and report failure through fail, so that their
 * messages start with the name the program was run as.
 */
#include "tools/boardclock/boardclock.h"

#include "tools/boardclock/clockcommand.h"
#include "tools/boardclock/rtcdevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace boardclock {

namespace {

int fail(const std::string& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 1;
}

int printDate(const std::string& program) {
    const std::time_t now = std::time(nullptr);
    // dateText takes 32 bits, so a time outside them is refused before the cast: 4294967296 would
    // otherwise wrap to 0 and print as 1970.
    if (now < 0 || now > static_cast<std::time_t>(UINT32_MAX)) {
        return fail(program,
                    "the system clock (" + std::to_string(now) + ") is outside 1970 to 2106");
    }
    std::printf("%s\n", dateText(static_cast<std::uint32_t>(now)).c_str());
    return 0;
}

bool setSystemClock(std::int64_t seconds, std::string& error) {
    const timespec time{static_cast<std::time_t>(seconds), 0};
    if (::clock_settime(CLOCK_REALTIME, &time) != 0) {
        error = std::string("cannot set the system clock: ") + std::strerror(errno);
        return false;
    }
    return true;
}

int setDate(const std::string& program, std::uint32_t seconds) {
    std::string error;
    if (!setSystemClock(seconds, error)) {
        return fail(program, error);
    }
    std::printf("%s\n", dateText(seconds).c_str());
    return 0;
}

int systemFromRtc(const std::string& program) {
    std::string error;
    const std::optional<RtcDevice> rtc = RtcDevice::open(RtcDevice::kPath, error);
    if (!rtc) {
        return fail(program, error);
    }
    const std::optional<std::int64_t> seconds = rtc->read(error);
    // The order matters: when the read fails, error already holds its reason and the system clock
    // is left alone.
    if (!seconds || !setSystemClock(*seconds, error)) {
        return fail(program, error);
    }
    return 0;
}

int rtcFromSystem(const std::string& program) {
    std::string error;
    const std::optional<RtcDevice> rtc = RtcDevice::open(RtcDevice::kPath, error);
    if (!rtc) {
        return fail(program, error);
    }
    // The RTC counts whole seconds from when it is set: set at the start of
    // a second, it is as close to the system clock as it can be.
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return fail(program, std::string("cannot read the system clock: ") + std::strerror(errno));
    }
    std::int64_t seconds = now.tv_sec;
    // Waits out the rest of the current second and writes the next one: at 100.25 s it sleeps 0.75
    // s and writes 101. On an exact second there is nothing to wait for, and the rest would be a
    // full 1000000000 ns, which nanosleep does not take in tv_nsec.
    if (now.tv_nsec > 0) {
        const timespec rest{0, 1000000000L - now.tv_nsec};
        ::nanosleep(&rest, nullptr);
        ++seconds;
    }
    return rtc->write(seconds, error) ? 0 : fail(program, error);
}

std::string programName(const std::string& argv0) {
    const std::size_t slash = argv0.rfind('/');
    // "/sbin/hwclock" gives "hwclock"; a name without a slash is kept whole.
    return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

}  // namespace

int runBoardClock(const std::vector<std::string>& argv) {
    const std::string program = argv.empty() ? "board_clock" : programName(argv[0]);
    // With an empty argv there is no program name to step over, and begin() + 1 would lie past the
    // end.
    const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
    const ParsedClockCommand parsed = parseClockCommand(program, args);
    if (!parsed.command) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 1;
    }
    switch (parsed.command->action) {
        case ClockAction::PrintDate:
            return printDate(program);
        case ClockAction::SetDate:
            return setDate(program, parsed.command->seconds);
        case ClockAction::SystemFromRtc:
            return systemFromRtc(program);
        case ClockAction::RtcFromSystem:
            return rtcFromSystem(program);
    }
    // Reached only when action holds none of the four enumerators.
    return 1;
}

}  // namespace boardclock
