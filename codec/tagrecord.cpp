#include "codec/tagrecord.h"

#include <algorithm>

namespace {

// Decimal scales are u32, so 10^9 is the finest one.
constexpr std::uint8_t kMaxVarDecimalPlaces = 9;

template <typename Value>
Value readFixed(const Bytes& value, bool* ok) {
    if (ok != nullptr) {
        *ok = false;
    }
    if (value.size() != sizeof(Value)) {
        return 0;
    }
    if (ok != nullptr) {
        *ok = true;
    }
    std::uint64_t result = 0;
    for (std::size_t i = sizeof(Value); i-- > 0;) {
        result = (result << 8) | value[i];
    }
    return static_cast<Value>(result);
}

Bytes varUIntBytes(std::uint64_t value) {
    Bytes bytes(8);
    le::put64(bytes.data(), value);
    while (!bytes.empty() && bytes.back() == 0) {
        bytes.pop_back();
    }
    if (bytes.empty()) {
        bytes.push_back(0);
    }
    return bytes;
}

// Little-endian u64 from up to 8 bytes; missing high bytes are zero.
std::uint64_t paddedU64(const std::uint8_t* data, std::size_t size) {
    std::uint64_t result = 0;
    for (std::size_t i = std::min<std::size_t>(size, 8); i-- > 0;) {
        result = (result << 8) | data[i];
    }
    return result;
}

}  // namespace

TagRecord TagRecord::ofByte(tag::Number tag, std::uint8_t value) {
    TagRecord record(tag, {});
    record.setByte(value);
    return record;
}

TagRecord TagRecord::ofU16(tag::Number tag, std::uint16_t value) {
    TagRecord record(tag, {});
    record.setU16(value);
    return record;
}

TagRecord TagRecord::ofU32(tag::Number tag, std::uint32_t value) {
    TagRecord record(tag, {});
    record.setU32(value);
    return record;
}

TagRecord TagRecord::ofTime(tag::Number tag, std::int64_t secondsSinceEpoch) {
    TagRecord record(tag, {});
    record.setTime(secondsSinceEpoch);
    return record;
}

TagRecord TagRecord::ofVarUInt(tag::Number tag, std::uint64_t value) {
    return TagRecord(tag, varUIntBytes(value));
}

TagRecord TagRecord::ofVarDecimal(tag::Number tag, const Decimal& value) {
    TagRecord record(tag, {});
    record.setVarDecimal(value);
    return record;
}

TagRecord TagRecord::ofText(tag::Number tag, std::string_view text) {
    return TagRecord(tag, Bytes(text.begin(), text.end()));
}

TagRecord TagRecord::ofList(tag::Number tag, const TagList& list) {
    TagRecord record(tag, {});
    record.setList(list);
    return record;
}

void TagRecord::setByte(std::uint8_t value) {
    value_.assign(1, value);
}

void TagRecord::setU16(std::uint16_t value) {
    value_.resize(2);
    le::put16(value_.data(), value);
}

void TagRecord::setU32(std::uint32_t value) {
    value_.resize(4);
    le::put32(value_.data(), value);
}

void TagRecord::setTime(std::int64_t secondsSinceEpoch) {
    setU32(static_cast<std::uint32_t>(secondsSinceEpoch));
}

void TagRecord::setVarUInt(std::uint64_t value) {
    value_ = varUIntBytes(value);
}

void TagRecord::setVarDecimal(const Decimal& value) {
    Bytes bytes{static_cast<std::uint8_t>(value.places())};
    const Bytes mantissa = varUIntBytes(static_cast<std::uint64_t>(value.mantissa()));
    bytes.insert(bytes.end(), mantissa.begin(), mantissa.end());
    value_ = std::move(bytes);
}

void TagRecord::setText(std::string_view text) {
    value_.assign(text.begin(), text.end());
}

void TagRecord::setList(const TagList& list) {
    value_ = list.serialise();
}

std::uint8_t TagRecord::readByte(bool* ok) const {
    return readFixed<std::uint8_t>(value_, ok);
}

std::uint16_t TagRecord::readU16(bool* ok) const {
    return readFixed<std::uint16_t>(value_, ok);
}

std::uint32_t TagRecord::readU32(bool* ok) const {
    return readFixed<std::uint32_t>(value_, ok);
}

std::int64_t TagRecord::readTime(bool* ok) const {
    if (ok != nullptr) {
        *ok = false;
    }
    if (value_.size() != 4 && value_.size() != 8) {
        return 0;
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return le::get32(value_.data());
}

std::uint64_t TagRecord::readVarUInt() const {
    return paddedU64(value_.data(), value_.size());
}

Decimal TagRecord::readVarDecimal() const {
    const std::uint8_t places = value_.empty() ? 0 : value_[0];
    if (places > kMaxVarDecimalPlaces) {
        return Decimal(0, 0);
    }
    const std::uint64_t mantissa =
        value_.size() > 1 ? paddedU64(value_.data() + 1, value_.size() - 1) : 0;
    return Decimal(powerOfTen(places), static_cast<std::int64_t>(mantissa));
}

std::string TagRecord::readText() const {
    return std::string(value_.begin(), value_.end());
}

TagList TagRecord::readList(bool* ok) const {
    if (!isValid()) {
        if (ok != nullptr) {
            *ok = false;
        }
        return {};
    }
    return TagList::parse(value_, ok);
}

Bytes TagRecord::serialise() const {
    Bytes out;
    out.reserve(serialisedSize());
    appendTo(out);
    return out;
}

void TagRecord::appendTo(Bytes& out) const {
    if (!isValid()) {
        return;
    }
    le::append16(out, tag_);
    le::append16(out, static_cast<std::uint16_t>(value_.size()));
    out.insert(out.end(), value_.begin(), value_.end());
}

bool TagRecord::parseExact(const Bytes& input) {
    tag_ = 0;
    value_.clear();
    if (input.size() < kHeaderBytes) {
        return false;
    }
    tag_ = le::get16(input.data());
    const std::size_t length = le::get16(input.data() + 2);
    if (kHeaderBytes + length != input.size()) {
        return false;
    }
    value_.assign(input.begin() + kHeaderBytes, input.end());
    return true;
}

bool TagRecord::parseNext(Bytes& input) {
    std::size_t offset = 0;
    if (!parseAt(input.data(), input.size(), offset)) {
        return false;
    }
    input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool TagRecord::parseAt(const std::uint8_t* data, std::size_t size, std::size_t& offset) {
    tag_ = 0;
    value_.clear();
    if (offset > size || size - offset < kHeaderBytes) {
        return false;
    }
    const std::uint8_t* at = data + offset;
    const std::size_t available = size - offset;
    const std::size_t length = le::get16(at + 2);
    if (kHeaderBytes + length > available) {
        return false;
    }
    value_.assign(at + kHeaderBytes, at + kHeaderBytes + length);
    tag_ = le::get16(at);
    offset += kHeaderBytes + length;
    return true;
}
