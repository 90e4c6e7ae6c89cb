#pragma once

#include "codec/bytes.h"
#include "records/fixedtext.h"

#include <array>
#include <cstdint>
#include <string>

// One tax rate slot of the registration record: a value word (low 14 bits the
// rate in hundredths of a percent, top 2 bits the method) and a name.
class TaxRate {
  public:
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kNameWidth = 30;
    static constexpr std::size_t kMaxNameLength = 29;
    static constexpr std::uint16_t kUnused = 0xC000;
    static constexpr std::uint16_t kMaxRate = 9999;

    TaxRate() { le::put16(bytes_.data(), kUnused); }
    explicit TaxRate(const std::uint8_t* image) { std::copy(image, image + kSize, bytes_.begin()); }

    std::uint16_t valueWord() const { return le::get16(bytes_.data()); }
    std::uint16_t rate() const { return valueWord() & 0x3FFF; }
    std::uint8_t method() const { return static_cast<std::uint8_t>(valueWord() >> 14); }
    std::string name() const { return fixedtext::read(bytes_.data() + 2, kNameWidth); }

    void setRate(std::uint16_t rate, std::uint8_t method) {
        le::put16(bytes_.data(),
                  static_cast<std::uint16_t>((rate & 0x3FFF) | ((method & 3) << 14)));
    }
    // Keeps at most 29 characters, so the field always ends with a NUL.
    void setName(const std::string& name) {
        fixedtext::write(bytes_.data() + 2, kNameWidth, name.substr(0, kMaxNameLength));
    }

    bool inUse() const { return rate() <= kMaxRate && method() != 3 && !name().empty(); }

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

  private:
    std::array<std::uint8_t, kSize> bytes_{};
};
