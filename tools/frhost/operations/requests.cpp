#include "tools/frhost/operations/requests.h"

#include "codec/cp866.h"
#include "codec/printabletext.h"
#include "platform/localtime.h"
#include "records/discount.h"
#include "state/frsettings.h"
#include "tools/frhost/writtenvalues.h"

#include <ctime>

namespace frhost {

std::optional<std::string> recordName(const std::string& text, std::size_t maxBytes,
                                      std::string& problem) {
    std::optional<std::string> encoded = cp866::fromUtf8(text);
    if (!encoded) {
        problem = "the name has characters that code page 866 cannot hold";
        return std::nullopt;
    }
    if (!isPrintableText(*encoded)) {
        problem = std::string("the name ") + kControlBytesProblem;
        return std::nullopt;
    }
    if (encoded->size() > maxBytes) {
        problem =
            "the name is longer than the record's " + std::to_string(maxBytes) + " characters";
        return std::nullopt;
    }
    return encoded;
}

std::optional<std::uint32_t> discountKindFrom(const std::string& word) {
    if (word == "amount")
        return Discount::kFixedAmount;
    if (word == "percent")
        return Discount::kPercentage;
    if (word == "none")
        return Discount::kNotSet;
    return std::nullopt;
}

std::optional<std::uint32_t> clockSettingFrom(const std::string& text) {
    if (text != "now") {
        return parseClockText(text);
    }
    // The register's clock is an unsigned 32-bit number of seconds.
    const std::time_t now = std::time(nullptr);
    if (now < 0 || now > static_cast<std::time_t>(platform::LocalTime::kLastSecond)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(now);
}

std::optional<std::uint8_t> roundingModeFrom(const std::string& text) {
    if (text == "half-up")
        return FrSettings::kRoundHalfUp;
    if (text == "half-to-even")
        return FrSettings::kRoundHalfToEven;
    unsigned long long mode = 0;
    if (!parseNumber(text, 0xFF, mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(mode);
}

}  // namespace frhost
