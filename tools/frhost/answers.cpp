/*
 * Turns raw answer bytes into named fields for display. A decoder first checks that the data have
 * the size or form it expects and returns an empty optional if not, so that a caller can tell an
 * answer it cannot decode from one with no fields. Values are then read at fixed offsets or
 * through the record types, and cp866 text becomes UTF-8. Several codes and times are given twice,
 * raw and readable, so that a value without a name of its own is still shown.
 */
#include "tools/frhost/answers.h"

#include "codec/cp866.h"
#include "codec/decimal.h"
#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "codec/tags.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/modeldata.h"
#include "records/section.h"
#include "state/frstatus.h"

#include <algorithm>
#include <cstdio>

namespace frhost {
namespace {

constexpr auto number = &Field::number;
constexpr auto text = &Field::text;

std::string hex32(std::uint32_t value) {
    char out[16];
    std::snprintf(out, sizeof out, "%08X", value);
    return out;
}

// Integer division splits the amount, so nothing is rounded: 12345 gives 123.45 and 5 gives 0.05.
std::string kopecks(std::uint64_t amount) {
    char out[32];
    std::snprintf(out, sizeof out, "%llu.%02llu", static_cast<unsigned long long>(amount / 100),
                  static_cast<unsigned long long>(amount % 100));
    return out;
}

// Reads three bytes without a check, so callers must have tested the size first.
std::string version(const std::uint8_t* at) {
    return std::to_string(at[0]) + "." + std::to_string(at[1]) + "." + std::to_string(at[2]);
}

// The fixed part that follows the serial number: its last field starts at offset 17 and takes four
// bytes, 17 + 4 = 21.
constexpr std::size_t kRegisterStatusSize = 21;

// A kind other than these two is shown as none; decodeDiscount gives the raw number as well, so it
// stays visible.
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
    // Any width but 1 is read as four bytes, so callers may pass only 1 or 4.
    return width == 1 ? value[0] : le::get32(value.data());
}

}  // namespace

// Data where none are expected count as undecodable; no data give an optional that holds an empty
// list of fields.
std::optional<Fields> nothingToShow(const Bytes& data) {
    return data.empty() ? std::optional<Fields>(Fields{}) : std::nullopt;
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
    // Any value but 1 is named half-up, so an unknown mode shows only in the raw number beside it.
    return Fields{number("roundingMode", *mode),
                  text("rounding", *mode == 1 ? "half-to-even" : "half-up")};
}

std::optional<Fields> decodePaperWidth(const Bytes& value) {
    const std::optional<std::uint32_t> width = settingValue(value, 1);
    if (!width) {
        return std::nullopt;
    }
    // The limit is inclusive: 60 is narrow and 61 is wide.
    return Fields{number("paperWidth", *width), text("paper", *width <= 60 ? "narrow" : "wide")};
}

std::optional<Fields> decodePrinterFlags(const Bytes& value) {
    const std::optional<std::uint32_t> flags = settingValue(value, 4);
    if (!flags) {
        return std::nullopt;
    }
    // Only the lowest bit is named: flags of 3 give separate-lines and 2 gives one-line. The other
    // bits are seen in the raw number.
    return Fields{number("printerFlags", *flags),
                  text("itemLayout", (*flags & 1u) != 0 ? "separate-lines" : "one-line")};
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
    // statusFlags has already bounded the size, so this cannot go below zero. With a serial of 7
    // bytes the answer is 28 bytes long and s points at byte 7, from which the status offsets
    // count.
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
        text("lastDocumentTimeLocal", dateTimeText(le::get32(s + 10))),
        number("receiptCounter", le::get16(s + 14)),
        number("openDocumentType", s[16]),
        number("archiveFreeSpace32KiB", le::get32(s + 17)),
    };
}

// The serial number's length varies, so the status is located from the end of the data. The bounds
// leave 0 to kSerialWidth bytes for the serial, and the flags are the first two of the 21 bytes
// after it.
std::optional<std::uint16_t> statusFlags(const Bytes& data) {
    // The serial number's text, then the status.
    if (data.size() < kRegisterStatusSize ||
        data.size() > kRegisterStatusSize + ModelData::kSerialWidth) {
        return std::nullopt;
    }
    return le::get16(data.data() + data.size() - kRegisterStatusSize);
}

// The first status bit is set when the printer does not respond, so it is inverted here and the
// other two are not. Flags of 0 give true, false, false.
Fields printerSensors(std::uint16_t flags) {
    const auto flag = [flags](const char* name, bool set) { return Field::flag(name, set); };
    return Fields{
        flag("printerResponding", (flags & FrStatus::kPrinterNotResponding) == 0),
        flag("paperNearEnd", (flags & FrStatus::kPaperNearEnd) != 0),
        flag("paperOut", (flags & FrStatus::kPaperOut) != 0),
    };
}

std::optional<Fields> decodeShiftStatus(const Bytes& data) {
    if (data.size() != 29)
        return std::nullopt;
    // The five bytes before c are the open flag and two 16-bit values; the 24 from c on are four
    // 32-bit values and a 64-bit amount, and 5 + 24 = 29.
    const std::uint8_t* c = data.data() + 5;
    return Fields{
        text("shiftOpen", data[0] ? "yes" : "no"),
        number("shiftNumber", le::get16(data.data() + 1)),
        number("receiptCounter", le::get16(data.data() + 3)),
        number("shiftOpenNumber", le::get32(c)),
        number("shiftOpenTime", le::get32(c + 4)),
        text("shiftOpenTimeLocal", dateTimeText(le::get32(c + 4))),
        number("shiftLastNumber", le::get32(c + 8)),
        number("shiftCloseTime", le::get32(c + 12)),
        text("shiftCloseTimeLocal", dateTimeText(le::get32(c + 12))),
        text("cashInDrawer", kopecks(le::get64(c + 16))),
    };
}

std::optional<Fields> decodeModelData(const Bytes& data) {
    // The copy below has no bound of its own, so this exact size test is what keeps it within the
    // fixed image.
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
    // Three version bytes come first and the key is the last 16 bytes, from byte 11 on; bytes 3 to
    // 10 are not shown.
    if (data.size() != 27)
        return std::nullopt;
    return Fields{
        text("firmware", version(data.data())),
        text("deviceKey", toHex(Bytes(data.begin() + 11, data.end()))),
    };
}

// Shows one registration record, reading its value in the way its tag calls for. An empty answer
// means that there is no record, and is shown as such and not treated as an error.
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
            fields.push_back(text("local", dateTimeText(static_cast<std::uint32_t>(seconds))));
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
            // The rate is in hundredths of a percent, so 1850 gives 18.50. The largest 16-bit
            // value gives 655.35, well within the buffer.
            std::snprintf(percent, sizeof percent, "%u.%02u", hundredths / 100u, hundredths % 100u);
            fields.push_back(number("method", method->readByte()));
            fields.push_back(text("ratePercent", percent));
            fields.push_back(text("name", cp866::toUtf8(name->readText())));
            ok = true;
        }
    }
    // Catches a time or an archive identity that failed to read after its fields were already
    // added; they are dropped with it.
    if (!ok)
        return std::nullopt;
    return fields;
}

}  // namespace frhost
