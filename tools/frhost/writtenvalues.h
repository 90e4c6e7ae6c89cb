#pragma once

#include "codec/decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frhost {

// A whole number as people and scripts write it: decimal, or hex after 0x.
// A leading zero does not make it octal: a password typed as 0123 is 123.
bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& value);

// Amounts as people write them: "12", "12.5" or "12.50" roubles, read as
// kopecks; and kopecks written back with two decimals ("-0.05").
std::optional<std::int64_t> parseHundredths(const std::string& text);
std::string amountText(std::int64_t kopecks);
// A quantity as written, keeping its places ("0.350" is 350 at scale 1000;
// "2" is 2 at scale 1): at most kMaxQuantityPlaces places, above 0.
inline constexpr int kMaxQuantityPlaces = 6;
std::optional<Decimal> parseQuantity(const std::string& text);

// The names of a cashier's rights, separated by commas, and back: a list of
// names or a number (decimal or 0x hex). Empty when a name is unknown or the
// number does not fit 16 bits.
std::string rightNames(std::uint16_t rights);
std::optional<std::uint16_t> parseRights(const std::string& text);

// Local time as "YYYY-MM-DD HH:MM:SS", the form people type, and back;
// empty when the text is not of that form or the time does not fit the
// register's clock.
std::string clockText(std::uint32_t seconds);
std::optional<std::uint32_t> parseClockText(const std::string& text);
// Local time as a receipt shows it, "DD.MM.YYYY HH:MM:SS"; "-" for a time
// that was never set (0).
std::string dateTimeText(std::uint32_t seconds);

// The names of the status flags that are set, lowest bit first.
std::vector<std::string> flagNames(std::uint16_t flags);

// What a status code means, for people.
std::string statusText(int status);

}  // namespace frhost
