#include "tools/frhost/answers.h"

#include "codec/cp866.h"
#include "codec/decimal.h"
#include "codec/statuscode.h"
#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"
#include "records/cashier.h"
#include "records/counterblock.h"
#include "records/discount.h"
#include "records/modeldata.h"
#include "records/section.h"
#include "records/sectiontotals.h"
#include "state/frstatus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>

namespace frhost {
namespace {

Field number(std::string name, std::uint64_t value) {
    return Field::number(std::move(name), value);
}

Field text(std::string name, std::string value) {
    return Field::text(std::move(name), std::move(value));
}

std::string hex32(std::uint32_t value) {
    char out[16];
    std::snprintf(out, sizeof out, "%08X", value);
    return out;
}

std::string localTime(std::uint32_t seconds) {
    if (seconds == 0) {
        return "-";
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%d.%m.%Y %H:%M:%S", &tm);
    return out;
}

std::string kopecks(std::uint64_t amount) {
    char out[32];
    std::snprintf(out, sizeof out, "%llu.%02llu", static_cast<unsigned long long>(amount / 100),
                  static_cast<unsigned long long>(amount % 100));
    return out;
}

std::string version(const std::uint8_t* at) {
    return std::to_string(at[0]) + "." + std::to_string(at[1]) + "." + std::to_string(at[2]);
}

struct FlagName {
    std::uint16_t bit;
    const char* name;
};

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

constexpr std::size_t kRegisterStatusSize = 21;

constexpr const char* kClockFormat = "%Y-%m-%d %H:%M:%S";
// The register's clock is a signed 32-bit number of seconds.
constexpr std::uint32_t kLastClockSecond = 0x7FFFFFFFu;

std::string discountKindName(std::uint32_t kind) {
    switch (kind) {
        case Discount::kFixedAmount:
            return "amount";
        case Discount::kPercentage:
            return "percent";
        default:
            return "none";
    }
}

// One setting's value must be exactly as wide as the setting.
std::optional<std::uint32_t> settingValue(const Bytes& value, std::size_t width) {
    if (value.size() != width) {
        return std::nullopt;
    }
    return width == 1 ? value[0] : le::get32(value.data());
}

}  // namespace

Field Field::text(std::string name, std::string value) {
    Field field;
    field.name = std::move(name);
    field.value = std::move(value);
    return field;
}

Field Field::number(std::string name, std::string value) {
    Field field = text(std::move(name), std::move(value));
    field.kind = Kind::Number;
    return field;
}

Field Field::number(std::string name, std::uint64_t value) {
    return number(std::move(name), std::to_string(value));
}

Field Field::list(std::string name, std::vector<std::string> items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        joined += (i ? "," : "") + items[i];
    }
    Field field = text(std::move(name), std::move(joined));
    field.kind = Kind::List;
    field.items = std::move(items);
    return field;
}

std::optional<Fields> decodeCashier(const Bytes& image) {
    Cashier cashier;
    if (!cashierFromImage(image, cashier)) {
        return std::nullopt;
    }
    return Fields{
        number("number", cashier.number),
        number("rights", cashier.rights),
        text("rightNames", rightNames(cashier.rights)),
        text("name", cp866::toUtf8(cashier.name)),
        number("password", cashier.password),
    };
}

std::optional<Fields> decodeSection(const Bytes& image) {
    Section section;
    if (!sectionFromImage(image, section)) {
        return std::nullopt;
    }
    return Fields{number("number", section.number()), text("name", cp866::toUtf8(section.name()))};
}

std::optional<Fields> decodeDiscount(const Bytes& image) {
    Discount discount;
    if (!discountFromImage(image, discount)) {
        return std::nullopt;
    }
    return Fields{
        number("number", discount.number),
        number("kind", discount.kind),
        text("kindName", discountKindName(discount.kind)),
        // Kopecks or hundredths of a percent: two decimal places either way.
        text("value", Decimal(Decimal::kAmountScale, discount.value).format()),
        text("name", cp866::toUtf8(discount.name)),
    };
}

std::optional<Fields> decodeClock(const Bytes& data) {
    if (data.size() != 4) {
        return std::nullopt;
    }
    const std::uint32_t seconds = le::get32(data.data());
    return Fields{number("seconds", seconds), text("localTime", clockText(seconds))};
}

std::optional<Fields> decodeRoundingMode(const Bytes& value) {
    const std::optional<std::uint32_t> mode = settingValue(value, 1);
    if (!mode) {
        return std::nullopt;
    }
    return Fields{number("roundingMode", *mode),
                  text("rounding", *mode == 1 ? "half-to-even" : "half-up")};
}

std::optional<Fields> decodePaperWidth(const Bytes& value) {
    const std::optional<std::uint32_t> width = settingValue(value, 1);
    if (!width) {
        return std::nullopt;
    }
    return Fields{number("paperWidth", *width), text("paper", *width <= 60 ? "narrow" : "wide")};
}

std::optional<Fields> decodePrinterFlags(const Bytes& value) {
    const std::optional<std::uint32_t> flags = settingValue(value, 4);
    if (!flags) {
        return std::nullopt;
    }
    return Fields{number("printerFlags", *flags),
                  text("itemLayout", (*flags & 1u) != 0 ? "separate-lines" : "one-line")};
}

std::string rightNames(std::uint16_t rights) {
    std::string out;
    std::uint16_t rest = rights;
    for (const RightName& right : kRightNames) {
        if ((rights & right.bit) != 0) {
            if (!out.empty())
                out += ",";
            out += right.name;
            rest = static_cast<std::uint16_t>(rest & ~right.bit);
        }
    }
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
    if (text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
        if (errno != 0 || *end != '\0' || value > 0xFFFF) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(value);
    }
    std::uint16_t rights = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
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
        if (!known) {
            return std::nullopt;
        }
    }
    return rights;
}

std::string clockText(std::uint32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, kClockFormat, &tm);
    return out;
}

std::optional<std::uint32_t> parseClockText(const std::string& text) {
    std::tm parsed{};
    const char* end = ::strptime(text.c_str(), kClockFormat, &parsed);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    std::tm normalised = parsed;
    normalised.tm_isdst = -1;
    const std::time_t t = std::mktime(&normalised);
    // A day that the month does not have, or a local time that a change to
    // summer time skips, comes back as another time.
    const bool same = normalised.tm_year == parsed.tm_year && normalised.tm_mon == parsed.tm_mon &&
                      normalised.tm_mday == parsed.tm_mday &&
                      normalised.tm_hour == parsed.tm_hour && normalised.tm_min == parsed.tm_min &&
                      normalised.tm_sec == parsed.tm_sec;
    if (t == static_cast<std::time_t>(-1) || !same || t < 0 ||
        static_cast<std::uint64_t>(t) > kLastClockSecond) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(t);
}

std::vector<std::string> flagNames(std::uint16_t flags) {
    std::vector<std::string> names;
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            names.emplace_back(flag.name);
        }
    }
    return names;
}

std::optional<Fields> decodeVersion(const Bytes& data) {
    if (data.size() != 3)
        return std::nullopt;
    return Fields{text("firmware", version(data.data()))};
}

std::optional<Fields> decodeRegisterStatus(const Bytes& data) {
    const std::optional<std::uint16_t> flagsOf = statusFlags(data);
    if (!flagsOf) {
        return std::nullopt;
    }
    const std::size_t serialSize = data.size() - kRegisterStatusSize;
    const std::uint8_t* s = data.data() + serialSize;
    const std::uint16_t flags = *flagsOf;
    return Fields{
        text("serialNumber",
             std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(serialSize))),
        number("flags", flags),
        Field::list("flagNames", flagNames(flags)),
        number("registrationCount", s[2]),
        number("shiftNumber", le::get16(s + 4)),
        number("lastDocumentNumber", le::get32(s + 6)),
        number("lastDocumentTime", le::get32(s + 10)),
        text("lastDocumentTimeLocal", localTime(le::get32(s + 10))),
        number("receiptCounter", le::get16(s + 14)),
        number("openDocumentType", s[16]),
        number("archiveFreeSpace32KiB", le::get32(s + 17)),
    };
}

std::optional<std::uint16_t> statusFlags(const Bytes& data) {
    // The serial number's text, then the status.
    if (data.size() < kRegisterStatusSize ||
        data.size() > kRegisterStatusSize + ModelData::kSerialWidth) {
        return std::nullopt;
    }
    return le::get16(data.data() + data.size() - kRegisterStatusSize);
}

Fields printerSensors(std::uint16_t flags) {
    const auto flag = [flags](const char* name, bool set) {
        return Field::number(name, set ? "true" : "false");
    };
    return Fields{
        flag("printerResponding", (flags & FrStatus::kPrinterNotResponding) == 0),
        flag("paperNearEnd", (flags & FrStatus::kPaperNearEnd) != 0),
        flag("paperOut", (flags & FrStatus::kPaperOut) != 0),
    };
}

std::optional<Fields> decodeShiftStatus(const Bytes& data) {
    if (data.size() != 29)
        return std::nullopt;
    const std::uint8_t* c = data.data() + 5;
    return Fields{
        text("shiftOpen", data[0] ? "yes" : "no"),
        number("shiftNumber", le::get16(data.data() + 1)),
        number("receiptCounter", le::get16(data.data() + 3)),
        number("shiftOpenNumber", le::get32(c)),
        number("shiftOpenTime", le::get32(c + 4)),
        text("shiftOpenTimeLocal", localTime(le::get32(c + 4))),
        number("shiftLastNumber", le::get32(c + 8)),
        number("shiftCloseTime", le::get32(c + 12)),
        text("shiftCloseTimeLocal", localTime(le::get32(c + 12))),
        text("cashInDrawer", kopecks(le::get64(c + 16))),
    };
}

std::optional<Fields> decodeModelData(const Bytes& data) {
    if (data.size() != ModelData::kSize)
        return std::nullopt;
    ModelData::Image image{};
    std::copy(data.begin(), data.end(), image.begin());
    const ModelData model(image);
    return Fields{
        number("modelCode", model.modelCode()),
        text("serialNumber", model.serialNumber()),
        text("modelName", cp866::toUtf8(model.modelName())),
        text("checkValue", hex32(model.checkValue())),
    };
}

std::optional<Fields> decodeDeviceKey(const Bytes& data) {
    if (data.size() != 27)
        return std::nullopt;
    return Fields{
        text("firmware", version(data.data())),
        text("deviceKey", toHex(Bytes(data.begin() + 11, data.end()))),
    };
}

std::optional<Fields> decodeRegistrationTag(const Bytes& data) {
    if (data.empty()) {
        return Fields{text("tag", "none")};
    }
    TagRecord record;
    if (!record.parseExact(data))
        return std::nullopt;
    Fields fields{number("tag", record.tag())};
    bool ok = true;
    switch (record.tag()) {
        case tag::kRegNumber:
        case tag::kInn:
        case tag::kUserName:
        case tag::kSettlementPlace:
        case tag::kSettlementAddress:
            fields.push_back(text("value", cp866::toUtf8(record.readText())));
            break;
        case tag::kRegDateTime: {
            const std::int64_t seconds = record.readTime(&ok);
            fields.push_back(number("value", static_cast<std::uint64_t>(seconds)));
            fields.push_back(text("local", localTime(static_cast<std::uint32_t>(seconds))));
            break;
        }
        case tag::kArchiveId:
            fields.push_back(text("value", hex32(record.readU32(&ok))));
            break;
        default: {
            const TagList list = record.readList(&ok);
            const TagRecord* method = list.find(tag::kTaxMethod);
            const TagRecord* rate = list.find(tag::kTaxRateValue);
            const TagRecord* name = list.find(tag::kTaxRateName);
            if (!ok || !method || !rate || !name) {
                fields.push_back(text("value", toHex(record.value())));
                break;
            }
            const std::uint16_t hundredths = rate->readU16();
            char percent[16];
            std::snprintf(percent, sizeof percent, "%u.%02u", hundredths / 100u, hundredths % 100u);
            fields.push_back(number("method", method->readByte()));
            fields.push_back(text("ratePercent", percent));
            fields.push_back(text("name", cp866::toUtf8(name->readText())));
            ok = true;
        }
    }
    if (!ok)
        return std::nullopt;
    return fields;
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
    for (const Message& message : kMessages) {
        if (message.code == status) {
            return message.text;
        }
    }
    return "refused";
}

std::string jsonEscape(const std::string& in) {
    std::string out;
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

std::string formatText(const Fields& fields) {
    std::string out;
    for (const Field& field : fields) {
        out += field.name + ": " + field.value + "\n";
    }
    return out;
}

std::string formatJson(const Fields& fields) {
    const auto quoted = [](const std::string& text) { return "\"" + jsonEscape(text) + "\""; };
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        if (i)
            out += ",";
        out += quoted(field.name) + ":";
        switch (field.kind) {
            case Field::Kind::Number:
                out += field.value;
                break;
            case Field::Kind::List: {
                out += "[";
                for (std::size_t item = 0; item < field.items.size(); ++item) {
                    out += (item ? "," : "") + quoted(field.items[item]);
                }
                out += "]";
                break;
            }
            case Field::Kind::Text:
                out += quoted(field.value);
                break;
        }
    }
    return out + "}\n";
}

}  // namespace frhost

namespace frhost {
namespace {

std::int64_t signed64(const std::uint8_t* at) {
    return static_cast<std::int64_t>(le::get64(at));
}

constexpr const char* kEntryNames[OperationKind::kCount] = {"sale", "purchase", "saleReturn",
                                                            "purchaseReturn"};

// The fields of the common front of a counter block or summary.
template <typename Layout>
Fields frontFields(const Layout& layout, const std::string& prefix, const std::string& headName,
                   bool withTaxes) {
    Fields fields{
        number(prefix + headName, layout.head()),
        number(prefix + "cashInCount", layout.cashInCount()),
        text(prefix + "cashInTotal", amountText(layout.cashInTotal())),
        number(prefix + "cashOutCount", layout.cashOutCount()),
        text(prefix + "cashOutTotal", amountText(layout.cashOutTotal())),
        number(prefix + "receiptCount", layout.receiptCount()),
    };
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        const std::string at = prefix + kEntryNames[entry] + ".";
        fields.push_back(number(at + "count", layout.count(entry)));
        fields.push_back(text(at + "total", amountText(layout.total(entry))));
        fields.push_back(text(at + "cash", amountText(layout.cash(entry))));
        fields.push_back(text(at + "cashless", amountText(layout.cashless(entry))));
        for (std::size_t other = 0; other < Layout::kOtherPayments; ++other) {
            if (const std::int64_t sum = layout.otherPayment(entry, other)) {
                fields.push_back(
                    text(at + "otherPayment" + std::to_string(other + 1), amountText(sum)));
            }
        }
        if constexpr (std::is_same_v<Layout, CounterBlock>) {
            if (withTaxes) {
                for (std::size_t rate = 1; rate <= CounterBlock::kTaxRates; ++rate) {
                    if (const std::int64_t sum = layout.tax(entry, rate)) {
                        fields.push_back(text(at + "tax" + std::to_string(rate), amountText(sum)));
                    }
                }
            }
        }
    }
    return fields;
}

template <typename Layout>
std::optional<Layout> layoutOf(const Bytes& data) {
    if (data.size() != Layout::kSize) {
        return std::nullopt;
    }
    typename Layout::Image image{};
    std::copy(data.begin(), data.end(), image.begin());
    return Layout(image);
}

}  // namespace

std::optional<Fields> decodeCloseAnswer(DocumentType kind, const Bytes& data) {
    constexpr std::size_t kCommon = 12;
    std::size_t size = kCommon;
    switch (kind) {
        case DocumentType::ShiftOpen:
        case DocumentType::ShiftClose:
            size = kCommon + 2;
            break;
        case DocumentType::CashIn:
        case DocumentType::CashOut:
            size = kCommon + 2 + 8;
            break;
        case DocumentType::Receipt:
            size = kCommon + 2 + 2 + 8 + 8;
            break;
        case DocumentType::Registration:
        case DocumentType::ArchiveClose:
            break;
    }
    if (data.size() != size) {
        return std::nullopt;
    }
    const std::uint8_t* at = data.data();
    const std::uint32_t seconds = le::get32(at + 8);
    Fields fields{
        text("document", std::string(documentKind(kind).name)),
        number("documentNumber", le::get32(at)),
        number("fiscalSign", le::get32(at + 4)),
        number("dateTime", seconds),
        text("dateTimeLocal", localTime(seconds)),
    };
    if (size > kCommon) {
        fields.push_back(number("shiftNumber", le::get16(at + 12)));
    }
    if (kind == DocumentType::CashIn || kind == DocumentType::CashOut) {
        fields.push_back(text("cashInDrawer", amountText(signed64(at + 14))));
    }
    if (kind == DocumentType::Receipt) {
        fields.push_back(number("receiptNumber", le::get16(at + 14)));
        fields.push_back(text("total", amountText(signed64(at + 16))));
        fields.push_back(text("change", amountText(signed64(at + 24))));
    }
    return fields;
}

std::optional<Fields> decodeStateSummary(const Bytes& data) {
    constexpr std::size_t kReceiptSummary = 14;
    if (data.empty()) {
        return std::nullopt;
    }
    const std::uint8_t type = data[0];
    const bool receipt = type == toByte(DocumentType::Receipt);
    if (data.size() != (receipt ? kReceiptSummary : 1)) {
        return std::nullopt;
    }
    Fields fields{number("documentType", type), text("document", documentTypeName(type))};
    if (receipt) {
        fields.push_back(number("operationType", data[1]));
        fields.push_back(text("operation", operationName(data[1])));
        fields.push_back(number("receiptNumber", le::get16(data.data() + 2)));
        fields.push_back(number("items", le::get16(data.data() + 4)));
        fields.push_back(text("total", amountText(signed64(data.data() + 6))));
    }
    return fields;
}

std::optional<Fields> decodeCounterBlock(const Bytes& data, const std::string& prefix,
                                         const std::string& headName) {
    const std::optional<CounterBlock> block = layoutOf<CounterBlock>(data);
    if (!block) {
        return std::nullopt;
    }
    Fields fields = frontFields(*block, prefix, headName, true);
    fields.insert(fields.begin() + 6,
                  text(prefix + "cashBalance", amountText(block->cashBalance())));
    return fields;
}

std::optional<Fields> decodeCounterSummary(const Bytes& data, const std::string& prefix,
                                           const std::string& headName) {
    const std::optional<CounterSummary> summary = layoutOf<CounterSummary>(data);
    if (!summary) {
        return std::nullopt;
    }
    return frontFields(*summary, prefix, headName, false);
}

std::optional<Fields> decodeSectionTotals(const Bytes& data, const std::string& prefix) {
    if (data.size() != OperationKind::kCount * SectionTotals::kSize) {
        return std::nullopt;
    }
    Fields fields;
    for (std::size_t entry = 0; entry < OperationKind::kCount; ++entry) {
        SectionTotals::Image image{};
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(entry * SectionTotals::kSize);
        std::copy(from, from + static_cast<std::ptrdiff_t>(SectionTotals::kSize), image.begin());
        const SectionTotals totals(image);
        for (std::size_t section = 1; section <= SectionTotals::kSections; ++section) {
            if (const std::int64_t sum = totals.sum(section)) {
                fields.push_back(
                    text(prefix + kEntryNames[entry] + ".section" + std::to_string(section),
                         amountText(sum)));
            }
        }
    }
    return fields;
}

std::optional<std::int64_t> parseHundredths(const std::string& text) {
    constexpr unsigned long long kMaxRoubles = 1000000000000ull;
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    const bool digitsOnly = !whole.empty() &&
                            whole.find_first_not_of("0123456789") == std::string::npos &&
                            fraction.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || fraction.size() > 2 || (dot != std::string::npos && fraction.empty()) ||
        whole.size() > 13) {
        return std::nullopt;
    }
    const unsigned long long units = std::strtoull(whole.c_str(), nullptr, 10);
    if (units > kMaxRoubles) {
        return std::nullopt;
    }
    unsigned long long parts = fraction.empty() ? 0 : std::strtoull(fraction.c_str(), nullptr, 10);
    if (fraction.size() == 1)
        parts *= 10;
    return static_cast<std::int64_t>(units * 100 + parts);
}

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
    const std::int64_t mantissa = std::strtoll((whole + fraction).c_str(), nullptr, 10);
    if (mantissa <= 0) {
        return std::nullopt;
    }
    Decimal quantity(1, mantissa);
    quantity.setPlaces(static_cast<int>(fraction.size()));
    return quantity;
}

}  // namespace frhost
