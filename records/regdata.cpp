#include "records/regdata.h"

#include "codec/crc.h"
#include "codec/tags.h"
#include "records/fixedtext.h"

namespace {

// What an erased EEPROM leaves in a 32-bit field.
constexpr std::uint32_t kErasedCheckValue = 0xFFFFFFFFu;

TagRecord taxRateRecord(std::size_t slot, const TaxRate& rate) {
    TagList children;
    children.append(TagRecord::ofByte(tag::kTaxMethod, rate.method()));
    children.append(TagRecord::ofU16(tag::kTaxRateValue, rate.rate()));
    children.append(TagRecord::ofText(tag::kTaxRateName, rate.name()));
    return TagRecord::ofList(tag::taxRateSlot(static_cast<int>(slot)), children);
}

}  // namespace

void RegData::reset() {
    bytes_.fill(0);
    for (std::size_t i = 0; i < kTaxRateSlots; ++i) {
        setTaxRate(i, TaxRate());
    }
}

bool RegData::setText(Field field, const std::string& text) {
    return fixedtext::write(bytes_.data() + field.at, field.width, text);
}

std::string RegData::text(Field field) const {
    return fixedtext::read(bytes_.data() + field.at, field.width);
}

TaxRate RegData::taxRate(std::size_t index) const {
    if (index >= kTaxRateSlots) {
        return TaxRate();
    }
    return TaxRate(bytes_.data() + kTaxRatesAt + index * TaxRate::kSize);
}

void RegData::setTaxRate(std::size_t index, const TaxRate& rate) {
    if (index >= kTaxRateSlots) {
        return;
    }
    std::copy(rate.bytes().begin(), rate.bytes().end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(kTaxRatesAt + index * TaxRate::kSize));
}

std::uint32_t RegData::check(const std::string& serial, const Bytes& deviceKey) const {
    Crc32 crc;
    crc.add(toBytes(regNumber()));
    crc.add(toBytes(inn()));
    crc.add(toBytes(serial));
    crc.add(deviceKey);
    return crc.value();
}

bool RegData::computeCheck(const std::string& serial, const Bytes& deviceKey) {
    setCheckValue(check(serial, deviceKey));
    return isValid();
}

bool RegData::verifyCheck(const std::string& serial, const Bytes& deviceKey) const {
    return isValid() && check(serial, deviceKey) == checkValue();
}

// Any time the clock can hold is a registration's time. An erased EEPROM
// reads as a record of 0xFF bytes, texts and time too: the check value of
// 0xFFFFFFFF, as for the model record, is what tells it from a registration.
bool RegData::isValid() const {
    return !regNumber().empty() && checkValue() != 0 && checkValue() != kErasedCheckValue &&
           !inn().empty() && !userName().empty() && !settlementPlace().empty() &&
           !settlementAddress().empty() && regDateTime() != 0;
}

bool RegData::equals(const RegData& other) const {
    return regNumber() == other.regNumber() && checkValue() == other.checkValue() &&
           inn() == other.inn() && userName() == other.userName() &&
           settlementPlace() == other.settlementPlace() &&
           settlementAddress() == other.settlementAddress() && regDateTime() == other.regDateTime();
}

TagList RegData::toTagList() const {
    TagList list;
    list.append(TagRecord::ofText(tag::kRegNumber, regNumber()));
    list.append(TagRecord::ofText(tag::kInn, inn()));
    list.append(TagRecord::ofText(tag::kUserName, userName()));
    list.append(TagRecord::ofText(tag::kSettlementPlace, settlementPlace()));
    list.append(TagRecord::ofText(tag::kSettlementAddress, settlementAddress()));
    list.append(TagRecord::ofU32(tag::kArchiveId, archiveId()));
    for (std::size_t slot = 0; slot < kTaxRateSlots; ++slot) {
        const TaxRate rate = taxRate(slot);
        if (rate.inUse()) {
            list.append(taxRateRecord(slot, rate));
        }
    }
    return list;
}

RegData::TagValue RegData::tagValue(tag::Number number) const {
    TagValue result;
    result.status = TagValue::kOk;
    switch (number) {
        case tag::kRegNumber:
            result.record = TagRecord::ofText(number, regNumber());
            return result;
        case tag::kInn:
            result.record = TagRecord::ofText(number, inn());
            return result;
        case tag::kUserName:
            result.record = TagRecord::ofText(number, userName());
            return result;
        case tag::kSettlementPlace:
            result.record = TagRecord::ofText(number, settlementPlace());
            return result;
        case tag::kSettlementAddress:
            result.record = TagRecord::ofText(number, settlementAddress());
            return result;
        case tag::kRegDateTime:
            result.record = TagRecord::ofTime(number, regDateTime());
            return result;
        case tag::kArchiveId:
            result.record = TagRecord::ofU32(number, archiveId());
            return result;
        default:
            break;
    }
    if (number >= tag::kFirstTaxRate && number <= tag::kLastTaxRate) {
        const std::size_t slot = number - tag::kFirstTaxRate;
        result.record = taxRateRecord(slot, taxRate(slot));
        return result;
    }
    return TagValue();
}
