#pragma once

#include "codec/bytes.h"

#include <array>
#include <cstdint>
#include <string>

// The factory record kept at the start of the EEPROM: model code, factory
// serial number and model name, sealed with a check value that mixes in the
// device key.
class ModelData {
  public:
    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kSerialWidth = 10;
    static constexpr std::size_t kNameWidth = 32;
    static constexpr std::uint16_t kDefaultModelCode = 33299;
    static const char* const kDefaultModelName;  // in code page 866

    using Image = std::array<std::uint8_t, kSize>;

    ModelData() { reset(); }
    explicit ModelData(const Image& image) : bytes_(image) {}

    void reset();

    std::uint16_t modelCode() const { return le::get16(bytes_.data()); }
    void setModelCode(std::uint16_t code) { le::put16(bytes_.data(), code); }

    // Copies over the start of the field without clearing the rest; false
    // when longer than the field.
    bool setSerialNumber(const std::string& serial);
    std::string serialNumber() const;

    // Clears the field first; false when longer than the field.
    bool setModelName(const std::string& name);
    std::string modelName() const;

    std::uint32_t checkValue() const { return le::get32(bytes_.data() + kCheckAt); }
    void setCheckValue(std::uint32_t value) { le::put32(bytes_.data() + kCheckAt, value); }

    // Stores the check value for this key; gives isValid afterwards.
    bool computeCheck(const Bytes& deviceKey);
    bool verifyCheck(const Bytes& deviceKey) const;
    bool isValid() const;
    bool equals(const ModelData& other) const;

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

  private:
    static constexpr std::size_t kSerialAt = 2;
    static constexpr std::size_t kNameAt = 12;
    static constexpr std::size_t kCheckAt = 44;

    std::uint32_t check(const Bytes& deviceKey) const;

    Image bytes_{};
};
