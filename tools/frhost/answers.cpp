#include "tools/frhost/answers.h"

#include "model/cp866.h"
#include "model/taglist.h"
#include "model/tagrecord.h"
#include "model/tags.h"
#include "storage/modeldata.h"

#include <cstdio>
#include <ctime>

namespace frhost {
namespace {

Field number(std::string name, std::uint64_t value) {
    return {std::move(name), std::to_string(value), true};
}

Field text(std::string name, std::string value) {
    return {std::move(name), std::move(value), false};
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

}  // namespace

std::string flagNames(std::uint16_t flags) {
    std::string out;
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            if (!out.empty())
                out += ",";
            out += flag.name;
        }
    }
    return out;
}

std::optional<Fields> decodeVersion(const Bytes& data) {
    if (data.size() != 3)
        return std::nullopt;
    return Fields{text("firmware", version(data.data()))};
}

std::optional<Fields> decodeRegisterStatus(const Bytes& data) {
    constexpr std::size_t kStatusSize = 21;
    if (data.size() < kStatusSize || data.size() > kStatusSize + ModelData::kSerialWidth) {
        return std::nullopt;
    }
    const std::size_t serialSize = data.size() - kStatusSize;
    const std::uint8_t* s = data.data() + serialSize;
    const std::uint16_t flags = le::get16(s);
    return Fields{
        text("serialNumber",
             std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(serialSize))),
        number("flags", flags),
        text("flagNames", flagNames(flags)),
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
    switch (status) {
        case 0:
            return "success";
        case 5:
            return "the SD archive is not usable";
        case 8:
            return "the command could not be executed";
        case 9:
            return "CRC mismatch in the request";
        case 10:
            return "unknown command code";
        case 11:
            return "malformed frame";
        case 12:
            return "no start byte could be read";
        case 13:
            return "the model data is not valid (no serial number set)";
        case 15:
            return "no SD card";
        case 16:
            return "the cashier lacks the right for this operation";
        case 17:
            return "nothing to report";
        case 18:
            return "cashier login failed";
        case 19:
            return "bad cashier header or number";
        case 22:
            return "request data of the wrong length or form";
        case 23:
            return "the clock is earlier than the last document";
        case 24:
            return "the serial number is already set";
        case 25:
            return "EEPROM data fault or no device key";
        case 26:
            return "the shift is open";
        case 27:
            return "the shift is not open";
        case 38:
            return "the registration data is not valid (not registered)";
        case 53:
            return "printer not responding";
        case 54:
            return "paper out";
        default:
            return "refused";
    }
}

std::string jsonEscape(const std::string& in) {
    std::string out;
    for (char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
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
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ",";
        out += "\"" + jsonEscape(fields[i].name) + "\":";
        out += fields[i].isNumber ? fields[i].value : "\"" + jsonEscape(fields[i].value) + "\"";
    }
    return out + "}\n";
}

}  // namespace frhost
