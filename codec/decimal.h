#pragma once

#include <cstdint>
#include <string>

// A fixed-point number: mantissa / scale, the scale a power of ten. Amounts
// have scale 100 (kopecks); quantities keep the places they came with. A
// scale of 0 marks a number that was never set.
class Decimal {
  public:
    static constexpr std::uint32_t kAmountScale = 100;

    enum class Rounding { HalfUp, HalfToEven };

    // The amount 0.00.
    constexpr Decimal() = default;
    constexpr explicit Decimal(std::uint32_t scale) : scale_(scale) {}
    constexpr Decimal(std::uint32_t scale, std::int64_t mantissa)
        : scale_(scale), mantissa_(mantissa) {}

    std::uint32_t scale() const { return scale_; }
    std::int64_t mantissa() const { return mantissa_; }
    void setMantissa(std::int64_t mantissa) { mantissa_ = mantissa; }

    // How many times the scale divides by 10 while above 1 (100 gives 2).
    int places() const;
    // Scale becomes 10^n (u32 arithmetic), mantissa kept; negative n is
    // ignored.
    void setPlaces(int n);

    // mantissa / scale; the mantissa itself for an unset number.
    double toDouble() const;

    // Sums and differences at the larger scale, wrapping in 64 bits; an
    // unset operand contributes nothing.
    static Decimal add(const Decimal& a, const Decimal& b);
    static Decimal subtract(const Decimal& a, const Decimal& b);
    // a += b; an unset a takes b whole.
    static void addTo(Decimal& a, const Decimal& b);

    // The same value at newScale, rounded as the caller says (the register's
    // setting is the caller's to read). Only the first dropped digit decides
    // the rounding, so 1.2451 goes to 1.24 half to even. Negative values
    // round by their magnitude.
    static Decimal rescale(const Decimal& x, std::uint32_t newScale, Rounding rounding);

    // The mantissa for d at the current scale, ties (judged by the tenths
    // digit) going to the even neighbour; for percentages and tax rates.
    void setFromDouble(double d);

    // "7.05", "-0.05", "1.500", "-3": no thousands separators.
    std::string format() const;

    friend bool operator==(const Decimal& a, const Decimal& b) {
        return a.scale_ == b.scale_ && a.mantissa_ == b.mantissa_;
    }
    friend bool operator!=(const Decimal& a, const Decimal& b) { return !(a == b); }

  private:
    std::uint32_t scale_ = kAmountScale;
    std::int64_t mantissa_ = 0;
};

// 10^places as a u32 product, wrapping past 10^9 as the stored form does.
std::uint32_t powerOfTen(int places);
