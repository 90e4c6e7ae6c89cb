/*
 * Exercises Decimal, an integer mantissa over an integer scale, so that 705 over 100 reads as
 * 7.05. Tables of cases run through rescaling, conversion from double and text, with the exact
 * result expected. A scale of 0 marks an unset value, and several tests pin what an operation
 * makes of it. The constructor takes the scale first, while the rescale table lists the mantissa
 * first.
 */
#include "codec/decimal.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Rounding = Decimal::Rounding;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// 1249 from 10000 to 100 leaves 12 and drops 49: the 4 alone decides, so HalfUp stays at 12. 135
// from 1000 leaves 13 with a dropped 5, and HalfToEven moves the odd 13 to 14.
TEST(Decimal, RescaleLooksAtTheFirstDroppedDigitOnly) {
    struct Case {
        std::int64_t mantissa;
        std::uint32_t from;
        std::uint32_t to;
        Rounding rounding;
        std::int64_t expected;
    };
    const Case cases[] = {
        // 1.2451 is above the tie, but only the 5 after 1.24 is looked at.
        {12451, 10000, 100, Rounding::HalfToEven, 124},
        {12451, 10000, 100, Rounding::HalfUp, 125},
        {125, 1000, 100, Rounding::HalfToEven, 12},
        {125, 1000, 100, Rounding::HalfUp, 13},
        {135, 1000, 100, Rounding::HalfToEven, 14},
        {135, 1000, 100, Rounding::HalfUp, 14},
        {1249, 10000, 100, Rounding::HalfUp, 12},
        {1260, 10000, 100, Rounding::HalfToEven, 13},
        {5, 10, 1, Rounding::HalfToEven, 0},
        {5, 10, 1, Rounding::HalfUp, 1},
        {15, 10, 1, Rounding::HalfToEven, 2},
        // Negative values round by their magnitude, as their positive twins.
        {-125, 1000, 100, Rounding::HalfUp, -13},
        {-125, 1000, 100, Rounding::HalfToEven, -12},
        {-12451, 10000, 100, Rounding::HalfUp, -125},
        {-134, 1000, 100, Rounding::HalfUp, -13},
        {kMin, 10, 1, Rounding::HalfUp, -922337203685477581},
        // Growing the scale is exact; the same scale copies.
        {175, 100, 1000, Rounding::HalfUp, 1750},
        {-7, 1, 100, Rounding::HalfToEven, -700},
        {705, 100, 100, Rounding::HalfToEven, 705},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mantissa) + "/" + std::to_string(c.from) + " to " +
                     std::to_string(c.to) +
                     (c.rounding == Rounding::HalfUp ? " half up" : " half to even"));
        const Decimal result = Decimal::rescale(Decimal(c.from, c.mantissa), c.to, c.rounding);
        EXPECT_EQ(result.scale(), c.to);
        EXPECT_EQ(result.mantissa(), c.expected);
    }
}

// With a scale of 0 on either side there is no ratio to convert by, so the mantissa 42 is given up
// while the target scale is kept.
TEST(Decimal, RescaleOfUnsetOrToUnsetGivesZero) {
    EXPECT_EQ(Decimal::rescale(Decimal(0, 42), 100, Rounding::HalfUp), Decimal(100, 0));
    EXPECT_EQ(Decimal::rescale(Decimal(100, 42), 0, Rounding::HalfUp), Decimal(0, 0));
}

TEST(Decimal, SetFromDoubleResolvesTiesByTheTenthsDigitToEven) {
    struct Case {
        std::uint32_t scale;
        double value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1, 2.7, 3},      {1, 2.5, 2},          {1, 3.5, 4},        {1, 2.54, 2},
        {1, 3.46, 4},     {1, 2.44, 2},         {1, 0.0, 0},        {100, 0.145, 14},
        {100, 0.155, 16}, {100, 12.3456, 1235}, {1000, 0.0625, 62}, {100, -0.155, -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at scale " + std::to_string(c.scale));
        // Starts from a mantissa of 999 so that a value left unwritten shows, above all in the 0.0
        // case.
        Decimal d(c.scale, 999);
        d.setFromDouble(c.value);
        EXPECT_EQ(d.scale(), c.scale);
        EXPECT_EQ(d.mantissa(), c.expected);
    }
}

// Converting a double outside the integer's range is undefined in C++, so 1e30 is expected to
// clamp to the maximum and NaN to become 0.
TEST(Decimal, SetFromDoubleOutOfRangeStaysDefined) {
    Decimal d(100);
    d.setFromDouble(1e30);
    EXPECT_EQ(d.mantissa(), kMax);
    d.setFromDouble(std::nan(""));
    EXPECT_EQ(d.mantissa(), 0);
}

TEST(Decimal, AddAndSubtractWorkAtTheLargerScale) {
    EXPECT_EQ(Decimal::add(Decimal(10, 15), Decimal(100, 25)), Decimal(100, 175));
    EXPECT_EQ(Decimal::add(Decimal(100, 25), Decimal(10, 15)), Decimal(100, 175));
    EXPECT_EQ(Decimal::subtract(Decimal(10, 15), Decimal(100, 25)), Decimal(100, 125));
    EXPECT_EQ(Decimal::subtract(Decimal(100, 5), Decimal(100, 7)), Decimal(100, -2));
    // An unset operand contributes nothing.
    EXPECT_EQ(Decimal::add(Decimal(0, 99), Decimal(100, 25)), Decimal(100, 25));
    EXPECT_EQ(Decimal::subtract(Decimal(1000, 7), Decimal(0, 99)), Decimal(1000, 7));
}

// Overflow is defined as wrap-around: the largest mantissa plus 1 becomes the smallest, without
// saturation or an error.
TEST(Decimal, SumsWrapInSixtyFourBits) {
    EXPECT_EQ(Decimal::add(Decimal(100, kMax), Decimal(100, 1)).mantissa(), kMin);
    EXPECT_EQ(Decimal::subtract(Decimal(100, kMin), Decimal(100, 1)).mantissa(), kMax);
}

// The 5 in the unset total is dropped, not added. In the last step 250 at scale 100 becomes 2500
// at 1000, and 1 more makes 2501.
TEST(Decimal, AddToTakesUnsetOperandsIntoAccount) {
    Decimal total(0, 5);
    Decimal::addTo(total, Decimal(100, 250));
    EXPECT_EQ(total, Decimal(100, 250)) << "an unset total takes the first addend whole";
    Decimal::addTo(total, Decimal(0, 77));
    EXPECT_EQ(total, Decimal(100, 250)) << "an unset addend changes nothing";
    Decimal::addTo(total, Decimal(1000, 1));
    EXPECT_EQ(total, Decimal(1000, 2501));
}

TEST(Decimal, PlacesAndScale) {
    EXPECT_EQ(Decimal().scale(), 100u);
    EXPECT_EQ(Decimal().mantissa(), 0);
    EXPECT_EQ(Decimal(100).places(), 2);
    EXPECT_EQ(Decimal(1000).places(), 3);
    EXPECT_EQ(Decimal(1).places(), 0);
    EXPECT_EQ(Decimal(0).places(), 0);

    Decimal d(100, 1234);
    // Changes the scale alone, so 12.34 becomes 1.234; a negative count is ignored.
    d.setPlaces(3);
    EXPECT_EQ(d, Decimal(1000, 1234));
    d.setPlaces(-1);
    EXPECT_EQ(d, Decimal(1000, 1234));
    d.setPlaces(0);
    EXPECT_EQ(d, Decimal(1, 1234));
}

TEST(Decimal, ToDouble) {
    EXPECT_DOUBLE_EQ(Decimal(100, 705).toDouble(), 7.05);
    EXPECT_DOUBLE_EQ(Decimal(1000, -1500).toDouble(), -1.5);
    EXPECT_DOUBLE_EQ(Decimal(0, 42).toDouble(), 42.0);
}

// -5 at scale 100 has a whole part of 0, so the sign must come from the mantissa; kMin has no
// positive twin in 64 bits.
TEST(Decimal, FormatsAsPlainText) {
    struct Case {
        std::uint32_t scale;
        std::int64_t mantissa;
        const char* text;
    };
    const Case cases[] = {
        {100, 705, "7.05"},
        {100, -5, "-0.05"},
        {100, 0, "0.00"},
        {100, 123456789, "1234567.89"},
        {1000, 1500, "1.500"},
        {10, 7, "0.7"},
        {1, -3, "-3"},
        {0, 42, "42"},
        {100, kMin, "-92233720368547758.08"},
        {100, kMax, "92233720368547758.07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decimal(c.scale, c.mantissa).format(), c.text);
    }
}

}  // namespace
