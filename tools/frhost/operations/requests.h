#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace frhost {

// The typed requests of the configuration operations. The command line's
// options and the service's JSON bodies only fill them in; a field left
// empty keeps the register's stored value.

struct CashierChange {
    std::uint8_t number = 0;
    std::optional<std::string> name;  // in code page 866
    std::optional<std::uint32_t> password;
    std::optional<std::uint16_t> rights;
};

struct SectionChange {
    std::uint8_t number = 0;
    std::string name;  // in code page 866; empty clears it
};

struct DiscountChange {
    std::uint8_t number = 0;
    std::optional<std::uint32_t> kind;
    std::optional<std::int64_t> value;  // kopecks or hundredths of a percent
    std::optional<std::string> name;    // in code page 866
};

struct PrinterSettingsChange {
    std::optional<std::uint8_t> paperWidthMm;
    std::optional<std::uint32_t> flags;

    bool empty() const { return !paperWidthMm && !flags; }
};

// The values of those requests as a host writes them. Each reading is
// the one rule of its value; the k...Form texts say what it takes, for the
// messages of the command line ("--rights takes ...") and the service
// ("rights: must be ...") alike.

// A UTF-8 name as the register keeps it: code page 866, at most maxBytes;
// empty with the problem in words otherwise.
std::optional<std::string> recordName(const std::string& text, std::size_t maxBytes,
                                      std::string& problem);

inline constexpr const char* kRightsForm = "a number or names of rights";

inline constexpr const char* kDiscountKindForm = "amount, percent or none";
std::optional<std::uint32_t> discountKindFrom(const std::string& word);

inline constexpr const char* kClockSettingForm =
    "a local time as \"YYYY-MM-DD HH:MM:SS\" that exists and is before 2106-02-06, or now";
// A local time, or "now": this computer's clock.
std::optional<std::uint32_t> clockSettingFrom(const std::string& text);

inline constexpr const char* kRoundingForm = "half-up, half-to-even or a number 0-255";
std::optional<std::uint8_t> roundingModeFrom(const std::string& text);

}  // namespace frhost
