#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace updater {

// The updater's own copy of the register's rule: the board's times are
// unsigned 32-bit seconds since the epoch, good to 2106, and a 32-bit time_t
// would read them from January 2038 on as dates in 1901.
static_assert(sizeof(std::time_t) == 8, "the build must give a 64-bit time_t (_TIME_BITS=64)");

// seconds as local time in strftime's format; empty when it has none.
std::string localTimeText(std::uint32_t seconds, const char* format);

}  // namespace updater
