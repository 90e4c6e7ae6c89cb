#pragma once

#include "codec/bytes.h"
#include "codec/decimal.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A named discount that receipt lines refer to by number: a fixed amount or
// a percentage.
struct Discount {
    static constexpr std::size_t kImageSize = 141;
    static constexpr std::size_t kNameWidth = 128;
    static constexpr std::size_t kMaxNameBytes = 127;
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 20;

    static constexpr std::uint32_t kFixedAmount = 0;
    static constexpr std::uint32_t kPercentage = 1;
    // Any kind above kPercentage means the same.
    static constexpr std::uint32_t kNotSet = 2;

    std::uint8_t number = 0;
    std::uint32_t kind = kNotSet;
    // Two decimal places: kopecks, or hundredths of a percent.
    std::int64_t value = 0;
    std::string name;

    static bool isNumber(int number) { return number >= kFirstNumber && number <= kLastNumber; }

    bool isValid() const { return (kind == kFixedAmount || kind == kPercentage) && value > 0; }
};

// The 141-byte record of the discount file, exchanged with the host as it is.
Bytes discountImage(const Discount& discount);
// Needs exactly 141 bytes and a number from 1 to 20; out is untouched on
// false.
bool discountFromImage(const Bytes& image, Discount& out);

// What the discount takes off a line of lineAmount, in the line amount's
// scale for a percentage and in kopecks for a fixed amount; zero when either
// is not above zero.
Decimal discountAmount(const Discount& discount, const Decimal& lineAmount);

// How a receipt names the discount: its name, or "СКИДКА" (with the
// percentage for a percentage discount); empty for an invalid discount.
std::string discountTitle(const Discount& discount);
