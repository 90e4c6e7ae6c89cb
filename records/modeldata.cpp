#include "records/modeldata.h"

#include "codec/crc.h"
#include "records/fixedtext.h"

#include <algorithm>
#include <cstring>

// "ТЕРН-57-К"
const char* const ModelData::kDefaultModelName = "\x92\x85\x90\x8D-57-\x8A";

void ModelData::reset() {
    bytes_.fill(0);
    setModelCode(kDefaultModelCode);
    setModelName(kDefaultModelName);
}

bool ModelData::setSerialNumber(const std::string& serial) {
    if (serial.size() > kSerialWidth) {
        return false;
    }
    std::memcpy(bytes_.data() + kSerialAt, serial.data(), serial.size());
    return true;
}

std::string ModelData::serialNumber() const {
    return fixedtext::read(bytes_.data() + kSerialAt, kSerialWidth);
}

bool ModelData::setModelName(const std::string& name) {
    return fixedtext::write(bytes_.data() + kNameAt, kNameWidth, name);
}

std::string ModelData::modelName() const {
    return fixedtext::read(bytes_.data() + kNameAt, kNameWidth);
}

std::uint32_t ModelData::check(const Bytes& deviceKey) const {
    Crc32 crc;
    crc.add(toBytes(std::to_string(modelCode())));
    crc.add(toBytes(serialNumber()));
    crc.add(deviceKey);
    return crc.value();
}

bool ModelData::computeCheck(const Bytes& deviceKey) {
    setCheckValue(check(deviceKey));
    return verifyCheck(deviceKey) && isValid();
}

bool ModelData::verifyCheck(const Bytes& deviceKey) const {
    return check(deviceKey) == checkValue();
}

bool ModelData::isValid() const {
    const std::string serial = serialNumber();
    return modelCode() != 0 && !modelName().empty() && !serial.empty() && checkValue() != 0 &&
           checkValue() != 0xFFFFFFFFu &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ModelData::equals(const ModelData& other) const {
    return modelCode() == other.modelCode() && modelName() == other.modelName() &&
           serialNumber() == other.serialNumber() && checkValue() == other.checkValue();
}
