#include "storage/regdata.h"

#include "model/crc.h"
#include "storage/fixedtext.h"

void RegData::reset() {
    bytes_.fill(0);
    // Each slot gets the image of a default TaxRate, so an empty slot does not depend on zero
    // bytes meaning the same.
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
    // The five slots share the 160 bytes from 796 up to the registration time at 956, so a TaxRate
    // larger than 32 bytes would run into that field.
    return TaxRate(bytes_.data() + kTaxRatesAt + index * TaxRate::kSize);
}

void RegData::setTaxRate(std::size_t index, const TaxRate& rate) {
    if (index >= kTaxRateSlots) {
        return;
    }
    std::copy(rate.bytes().begin(), rate.bytes().end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(kTaxRatesAt + index * TaxRate::kSize));
}

// Only the registration number, the taxpayer number, the serial and the key go in. Names,
// addresses, tax rates, time and archive identity can change without making the check value stale.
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

// Erased cells read as texts of 0xFF bytes and a check value of 0xFFFFFFFF, which pass the tests
// for empty and zero. The upper limit on the time is what refuses such a record; the largest time
// accepted is 0x7FFFFFFF.
bool RegData::isValid() const {
    return !regNumber().empty() && checkValue() != 0 && !inn().empty() && !userName().empty() &&
           !settlementPlace().empty() && !settlementAddress().empty() && regDateTime() != 0 &&
           regDateTime() < 0x80000000u;
}

// Tax rates and archive identity are not compared, so records that differ only there count as
// equal.
bool RegData::equals(const RegData& other) const {
    return regNumber() == other.regNumber() && checkValue() == other.checkValue() &&
           inn() == other.inn() && userName() == other.userName() &&
           settlementPlace() == other.settlementPlace() &&
           settlementAddress() == other.settlementAddress() && regDateTime() == other.regDateTime();
}
