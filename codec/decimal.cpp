#include "codec/decimal.h"

#include <cmath>
#include <limits>

namespace {

// Signed overflow is undefined; the register's sums and products wrap.
std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrapSub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

std::int64_t wrapMul(std::int64_t a, std::uint64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * b);
}

std::uint64_t magnitude(std::int64_t value) {
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    return value < 0 ? ~bits + 1 : bits;
}

std::int64_t withSign(std::uint64_t magnitudeValue, bool negative) {
    return static_cast<std::int64_t>(negative ? ~magnitudeValue + 1 : magnitudeValue);
}

// The operand's mantissa at scale target (a multiple of its own scale).
std::int64_t mantissaAt(const Decimal& x, std::uint32_t target) {
    if (x.scale() == 0) {
        return 0;
    }
    return wrapMul(x.mantissa(), target / x.scale());
}

template <typename Combine>
Decimal combine(const Decimal& a, const Decimal& b, Combine op) {
    if (a.scale() == b.scale()) {
        return Decimal(a.scale(), op(a.mantissa(), b.mantissa()));
    }
    const std::uint32_t scale = a.scale() > b.scale() ? a.scale() : b.scale();
    return Decimal(scale, op(mantissaAt(a, scale), mantissaAt(b, scale)));
}

}  // namespace

std::uint32_t powerOfTen(int places) {
    std::uint32_t scale = 1;
    for (int i = 0; i < places; ++i) {
        scale *= 10;
    }
    return scale;
}

int Decimal::places() const {
    int count = 0;
    for (std::uint32_t s = scale_; s > 1; s /= 10) {
        ++count;
    }
    return count;
}

void Decimal::setPlaces(int n) {
    if (n >= 0) {
        scale_ = powerOfTen(n);
    }
}

double Decimal::toDouble() const {
    if (scale_ == 0) {
        return static_cast<double>(mantissa_);
    }
    return static_cast<double>(mantissa_) / static_cast<double>(scale_);
}

Decimal Decimal::add(const Decimal& a, const Decimal& b) {
    return combine(a, b, wrapAdd);
}

Decimal Decimal::subtract(const Decimal& a, const Decimal& b) {
    return combine(a, b, wrapSub);
}

void Decimal::addTo(Decimal& a, const Decimal& b) {
    if (b.scale() == 0) {
        return;
    }
    if (a.scale() == 0) {
        a = b;
        return;
    }
    a = add(a, b);
}

Decimal Decimal::rescale(const Decimal& x, std::uint32_t newScale, Rounding rounding) {
    if (x.scale() == newScale) {
        return Decimal(newScale, x.mantissa());
    }
    // An unset number has no value to carry over, and nothing can be
    // expressed at scale 0.
    if (x.scale() == 0 || newScale == 0) {
        return Decimal(newScale, 0);
    }
    if (x.scale() < newScale) {
        if (newScale % x.scale() == 0) {
            return Decimal(newScale, wrapMul(x.mantissa(), newScale / x.scale()));
        }
        return Decimal(newScale, wrapMul(x.mantissa(), newScale) / x.scale());
    }
    const std::uint64_t factor = x.scale() / newScale;
    const bool negative = x.mantissa() < 0;
    const std::uint64_t value = magnitude(x.mantissa());
    std::uint64_t quotient = value / factor;
    const std::uint64_t remainder = value % factor;
    // The first dropped digit; remainder * 10 stays far below 2^64.
    const std::uint64_t firstDropped = remainder * 10 / factor;
    const bool roundUp = rounding == Rounding::HalfToEven
                             ? firstDropped > 5 || (firstDropped == 5 && (quotient & 1) != 0)
                             : firstDropped > 4;
    if (roundUp) {
        ++quotient;
    }
    return Decimal(newScale, withSign(quotient, negative));
}

void Decimal::setFromDouble(double d) {
    // Beyond what a mantissa can hold the number saturates, so that the
    // conversion below stays defined.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    const bool negative = d < 0;
    const double y = std::fabs(static_cast<double>(scale_) * d);
    if (std::isnan(y)) {
        mantissa_ = 0;
        return;
    }
    if (y >= kTwoToThe63) {
        mantissa_ = negative ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
        return;
    }
    const double whole = std::trunc(std::round(y * 10) / 10);
    const double tenths = std::round((y - whole) * 10);
    std::uint64_t result = static_cast<std::uint64_t>(whole);
    const bool odd = (result & 1) != 0;
    if (tenths > 5 || (tenths == 5 && odd)) {
        ++result;
    }
    mantissa_ = withSign(result, negative);
}

std::string Decimal::format() const {
    if (scale_ <= 1) {
        return std::to_string(static_cast<long long>(mantissa_));
    }
    const std::uint64_t value = magnitude(mantissa_);
    const std::size_t digits = static_cast<std::size_t>(places());
    std::string fraction = std::to_string(static_cast<unsigned long long>(value % scale_));
    if (fraction.size() < digits) {
        fraction.insert(0, digits - fraction.size(), '0');
    }
    // A scale that is not a power of ten can leave a longer fraction.
    fraction.resize(digits);
    std::string text = mantissa_ < 0 ? "-" : "";
    text += std::to_string(static_cast<unsigned long long>(value / scale_));
    text += '.';
    text += fraction;
    return text;
}
