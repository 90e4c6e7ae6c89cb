/*
 * Converts between the text that people type or read and the register's numbers: integers, rights,
 * local times, flags, status codes, kopecks and quantities. The parsers take the whole text or
 * nothing: they check its characters or the place where the library stopped, since the C
 * conversion functions alone would accept trailing text. rightNames and parseRights walk one
 * constant table, so a right added there is both written and read. Nothing is kept between calls.
 */
#include "tools/frhost/writtenvalues.h"

#include "codec/decimal.h"
#include "codec/statuscode.h"
#include "platform/localtime.h"
#include "records/cashier.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace frhost {
namespace {

struct FlagName {
    std::uint16_t bit;
    const char* name;
};

// The rows run from the lowest bit up because flagNames returns names in table order. A bit
// without a row, such as 128, gives no name.
constexpr FlagName kFlagNames[] = {
    {1, "sd-card-present"},   {2, "registered"},
    {4, "foreign-archive"},   {8, "shift-open"},
    {16, "archive-usable"},   {32, "archive-closed"},
    {64, "eeprom-fault"},     {4096, "printer-not-responding"},
    {8192, "paper-near-end"}, {16384, "paper-out"},
};

struct RightName {
    std::uint16_t bit;
    const char* name;
};

// A name here must not begin with a digit or contain a comma, or parseRights could not find it;
// "all" is taken there before the table is searched.
constexpr RightName kRightNames[] = {
    {Rights::kSales, "sales"},
    {Rights::kShiftAndCash, "shift-and-cash"},
    {Rights::kConfiguration, "configuration"},
    {Rights::kRegistration, "registration"},
    {Rights::kReturns, "returns"},
    {Rights::kSerialNumber, "serial-number"},
    {Rights::kGoodsTables, "goods-tables"},
    {Rights::kCashierTable, "cashier-table"},
};

// Shared by clockText and parseClockText, so a change to the form reaches both directions
// together.
constexpr const char* kClockFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
    // A bare "0x" is too short to count as hex, so it is checked as decimal and refused for its x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Signs and blanks must be stopped here: strtoull would skip the blanks and turn "-1" into the
    // largest unsigned value. "0x1F" leaves the digits "1F", which give 31.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return false;
    }
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would otherwise refuse a good number. The value is stored even when it is above max, so it
    // counts only after a true result.
    errno = 0;
    value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    return errno == 0 && value <= max;
}

std::string dateTimeText(std::uint32_t seconds) {
    if (seconds == 0) {
        return "-";
    }
    return platform::LocalTime::text(seconds, "%d.%m.%Y %H:%M:%S");
}

std::string rightNames(std::uint16_t rights) {
    std::string out;
    // Starts with all the given bits and loses each one that finds a name, leaving those the table
    // does not know.
    std::uint16_t rest = rights;
    for (const RightName& right : kRightNames) {
        if ((rights & right.bit) != 0) {
            if (!out.empty())
                out += ",";
            out += right.name;
            rest = static_cast<std::uint16_t>(rest & ~right.bit);
        }
    }
    // Unnamed bits are shown together as one hex number at the end instead of being dropped: with
    // 0x300 left over after "sales", the text is "sales,0x300".
    if (rest != 0) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "0x%X", static_cast<unsigned>(rest));
        out += out.empty() ? bits : std::string(",") + bits;
    }
    return out;
}

std::optional<std::uint16_t> parseRights(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // A first digit selects the number form. Text with a sign or a leading blank goes to the name
    // search instead and is refused there.
    if (text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
        // The end pointer catches trailing text such as "12x", and the range test keeps the cast
        // below from cutting bits off: 65536 would become 0.
        if (errno != 0 || *end != '\0' || value > 0xFFFF) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(value);
    }
    std::uint16_t rights = 0;
    std::size_t start = 0;
    // The comparison includes the end of the text, so a trailing comma leads to one more, empty
    // name, which is refused. For "sales,returns" start goes 0, 6, 14 and the loop ends past the
    // size of 13.
    while (start <= text.size()) {
        // Without a further comma find returns npos, and min turns that into the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, comma - start);
        start = comma + 1;
        if (name == "all") {
            rights |= Rights::kAdministrator;
            continue;
        }
        bool known = false;
        for (const RightName& right : kRightNames) {
            if (name == right.name) {
                rights |= right.bit;
                known = true;
            }
        }
        // One unknown name refuses the whole list, so a typing mistake cannot quietly grant fewer
        // rights than were asked for.
        if (!known) {
            return std::nullopt;
        }
    }
    return rights;
}

// Zero gets no dash here, unlike in dateTimeText, but is formatted as any other time.
std::string clockText(std::uint32_t seconds) {
    return platform::LocalTime::text(seconds, kClockFormat);
}

std::optional<std::uint32_t> parseClockText(const std::string& text) {
    std::tm parsed{};
    // strptime returns null on a mismatch and otherwise the first character it did not use, so
    // both must be tested to refuse text after the seconds.
    const char* end = ::strptime(text.c_str(), kClockFormat, &parsed);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return platform::LocalTime::secondsOf(parsed);
}

// Flags of 9, for example, give "sd-card-present" and "shift-open"; zero gives an empty list.
std::vector<std::string> flagNames(std::uint16_t flags) {
    std::vector<std::string> names;
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            names.emplace_back(flag.name);
        }
    }
    return names;
}

std::string statusText(int status) {
    namespace S = StatusCode;
    struct Message {
        std::int32_t code;
        const char* text;
    };
    static constexpr Message kMessages[] = {
        {S::kOk, "success"},
        {S::kDocumentNotCreated, "the document could not be created or is incomplete"},
        {S::kNotSerialisable, "the document could not be serialised for storing"},
        {S::kArchiveFault, "the SD archive is not usable, or an archive read or write failed"},
        {S::kArchiveFull, "too little free room in the SD archive"},
        {S::kDocumentTooLarge, "the document's data is too large"},
        {S::kNotExecuted, "the command could not be executed"},
        {S::kCrcMismatch, "CRC mismatch in the request"},
        {S::kUnknownCommand, "unknown command code"},
        {S::kMalformedFrame, "malformed frame"},
        {S::kNoStartByte, "no start byte could be read"},
        {S::kModelDataInvalid, "the model data is not valid (no serial number set)"},
        {S::kNoCard, "no SD card"},
        {S::kNoRight, "the cashier lacks the right for this operation"},
        {S::kNotFound, "the record or document asked for does not exist, or nothing to report"},
        {S::kLoginFailed, "cashier login failed"},
        {S::kBadCashierHeader, "bad cashier header or number, or a missing record number"},
        {S::kUnknownSetting, "unknown table kind or setting, or a value that is not accepted"},
        {S::kWriteFailed, "the record or setting could not be written"},
        {S::kBadRequest, "request data of the wrong length or form"},
        {S::kClockBehind, "the clock is earlier than the last document or the build time"},
        {S::kSerialAlreadySet, "the serial number is already set"},
        {S::kEepromFault, "EEPROM data fault, a failed EEPROM write, or no device key"},
        {S::kShiftOpen, "the shift is open"},
        {S::kShiftNotOpen, "the shift is not open"},
        {S::kDocumentAlreadyOpen, "a document is already open"},
        {S::kNoDocumentOpen, "no document is open"},
        {S::kWrongDocumentType, "wrong document type for this command, or an unknown report"},
        {S::kArchiveClosed, "the archive is closed"},
        {S::kForeignArchive, "the SD archive belongs to another register"},
        {S::kRegistrationsExhausted, "50 registrations have been made"},
        {S::kTagNotAccepted, "a tag that the document does not accept"},
        {S::kBadRegistrationValue, "a registration value that is empty, too long or malformed"},
        {S::kRegistrationInvalid, "the registration data are not valid after finishing"},
        {S::kMissingTag, "a required tag is missing"},
        {S::kRegDataInvalid, "the registration data is not valid (not registered)"},
        {S::kBadCashierName, "the cashier name has the wrong length"},
        {S::kDrawerShort, "the cash drawer holds too little, or the amount is not positive"},
        {S::kCashInTooLarge, "the cash in is too large"},
        {S::kBadOperation, "no operation data, or an unknown operation type"},
        {S::kBadSection, "section not found or not valid"},
        {S::kBadDiscount, "discount not found or not valid"},
        {S::kBadTaxRate, "tax rate not 1 to 5 or not in use"},
        {S::kItemInvalid, "the item is not valid"},
        {S::kPaymentShort, "cash plus card is less than the total"},
        {S::kPaymentTooLarge, "the card amount is above the total, or the total is too large"},
        {S::kReceiptsExhausted, "3000 receipts in this shift"},
        {S::kShiftTooOld, "the shift was opened more than 24 hours ago"},
        {S::kPrinterNotResponding, "printer not responding"},
        {S::kPaperOut, "paper out"},
        {S::kWrongDocumentClass, "a stored document that does not fit its type"},
    };
    // The table is searched in order, so its rows need no sorting and the first row with the code
    // supplies the text.
    for (const Message& message : kMessages) {
        if (message.code == status) {
            return message.text;
        }
    }
    // A code without a row still gets a printable text.
    return "refused";
}

std::optional<std::int64_t> parseHundredths(const std::string& text) {
    constexpr unsigned long long kMaxRoubles = 1000000000000ull;
    const std::size_t dot = text.find('.');
    // Without a point, dot is npos and substr takes the whole text.
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const bool digitsOnly = !whole.empty() &&
                            whole.find_first_not_of("0123456789") == std::string::npos &&
                            fraction.find_first_not_of("0123456789") == std::string::npos;
    // Both "12." and ".5" are refused, as is a third decimal, so nothing is rounded. Thirteen
    // digits are just enough to write the limit of kMaxRoubles, and they keep strtoull from
    // overflowing.
    if (!digitsOnly || fraction.size() > 2 || (dot != std::string::npos && fraction.empty()) ||
        whole.size() > 13) {
        return std::nullopt;
    }
    const unsigned long long units = std::strtoull(whole.c_str(), nullptr, 10);
    if (units > kMaxRoubles) {
        return std::nullopt;
    }
    // A single decimal means tenths: "12.5" gives 5, then 50, and the result is 1250 kopecks, the
    // same as for "12.50".
    unsigned long long parts = fraction.empty() ? 0 : std::strtoull(fraction.c_str(), nullptr, 10);
    if (fraction.size() == 1)
        parts *= 10;
    return static_cast<std::int64_t>(units * 100 + parts);
}

// Goes through Decimal at the amount scale instead of floating point, so kopecks are kept exactly.
std::string amountText(std::int64_t kopecks) {
    return Decimal(Decimal::kAmountScale, kopecks).format();
}

std::optional<Decimal> parseQuantity(const std::string& text) {
    // Whole units up to a billion: the price times the quantity stays far
    // inside 64 bits.
    constexpr std::size_t kMaxWholeDigits = 9;
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > kMaxWholeDigits ||
        whole.find_first_not_of("0123456789") != std::string::npos ||
        fraction.find_first_not_of("0123456789") != std::string::npos ||
        (dot != std::string::npos && fraction.empty()) ||
        fraction.size() > static_cast<std::size_t>(kMaxQuantityPlaces)) {
        return std::nullopt;
    }
    // Joining the digits drops the point without rounding: "0.350" becomes "0350", read in base 10
    // as 350. At most 9 + 6 digits are joined, so the number fits 64 bits.
    const std::int64_t mantissa = std::strtoll((whole + fraction).c_str(), nullptr, 10);
    // Signs were refused above, so this turns away zero in its various spellings, such as "0" and
    // "0.000".
    if (mantissa <= 0) {
        return std::nullopt;
    }
    Decimal quantity(1, mantissa);
    // The places come from the written fraction, so trailing zeros count: "2.50" has two places
    // and "2.5" has one.
    quantity.setPlaces(static_cast<int>(fraction.size()));
    return quantity;
}

}  // namespace frhost
