#include "tools/printeremu/wireclock.h"

#include <gtest/gtest.h>

namespace printeremu {
namespace {

using namespace std::chrono_literals;

TEST(WireClock, ABytesTakesTenBitTimesAndWaitsForTheBytesBeforeIt) {
    WireClock wire(57600);
    ASSERT_TRUE(wire.paced());
    EXPECT_EQ(wire.byteTime(), 173611ns);  // 10 / 57600 s

    const WireClock::Clock::time_point sent{1s};
    EXPECT_EQ(wire.carry(sent), sent + 173611ns);
    // Given to the wire at once, the second byte follows the first.
    EXPECT_EQ(wire.carry(sent), sent + 2 * 173611ns);
    // Given to an idle wire later, a byte starts when it is given.
    const WireClock::Clock::time_point later = sent + 1s;
    EXPECT_EQ(wire.carry(later), later + 173611ns);
}

TEST(WireClock, BaudZeroCarriesAtOnce) {
    WireClock wire(0);
    EXPECT_FALSE(wire.paced());
    const WireClock::Clock::time_point sent{5s};
    EXPECT_EQ(wire.carry(sent), sent);
    EXPECT_EQ(wire.carry(sent), sent);
}

}  // namespace
}  // namespace printeremu
