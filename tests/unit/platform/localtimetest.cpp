#include "platform/localtime.h"

#include <gtest/gtest.h>

#include "support/timezone.h"

namespace {

using platform::LocalTime;
using testing_support::TimeZone;

// The stored seconds read as unsigned on every build: on the 32-bit board a
// signed time_t made 2^31 a date in 1901.
TEST(LocalTime, StoredSecondsAreUnsignedToTheLastOne) {
    const struct {
        const char* zone;
        std::uint32_t seconds;
        const char* text;
    } cases[] = {
        {"UTC0", 1u, "01.01.1970 00:00:01"},          {"UTC0", 0x7FFFFFFFu, "19.01.2038 03:14:07"},
        {"UTC0", 0x80000000u, "19.01.2038 03:14:08"}, {"MSK-3", 0x80000000u, "19.01.2038 06:14:08"},
        {"UTC0", 0xFFFFFFFFu, "07.02.2106 06:28:15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const TimeZone zone(c.zone);
        EXPECT_EQ(LocalTime::text(c.seconds, "%d.%m.%Y %H:%M:%S"), c.text);
        const std::optional<std::tm> local = LocalTime::of(c.seconds);
        ASSERT_TRUE(local);
        EXPECT_EQ(LocalTime::secondsOf(*local), c.seconds);
    }
}

}  // namespace
