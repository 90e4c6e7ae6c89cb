/*
 * Times bytes on a serial line by remembering when the wire is next free.
 */
#include "tools/printeremu/wireclock.h"

#include <algorithm>

namespace printeremu {

// At 57600 baud a byte takes 173611 ns.
WireClock::WireClock(int baud)
    : byteTime_(baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                               std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / baud))
                         : Clock::duration::zero()) {}

// Two bytes sent together on an idle wire arrive one and two byte times later.
WireClock::Clock::time_point WireClock::carry(Clock::time_point sent) {
    freeAt_ = std::max(sent, freeAt_) + byteTime_;
    return freeAt_;
}

}  // namespace printeremu
