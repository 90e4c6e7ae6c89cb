#pragma once

#include "codec/bytes.h"
#include "codec/taglist.h"
#include "codec/tagrecord.h"
#include "records/taxrate.h"

#include <array>
#include <cstdint>
#include <string>

// The registration record kept in the EEPROM after the factory record: the
// register's registration number, the user's taxpayer data and tax rates,
// sealed with a check value over the numbers, the factory serial and the key.
class RegData {
  public:
    static constexpr std::size_t kSize = 968;
    static constexpr std::size_t kTaxRateSlots = 5;

    using Image = std::array<std::uint8_t, kSize>;

    RegData() { reset(); }
    explicit RegData(const Image& image) : bytes_(image) {}

    void reset();

    // Each setter clears its field first and refuses a text longer than it.
    bool setRegNumber(const std::string& text) { return setText(kRegNumber, text); }
    bool setInn(const std::string& text) { return setText(kInn, text); }
    bool setUserName(const std::string& text) { return setText(kUserName, text); }
    bool setSettlementPlace(const std::string& text) { return setText(kSettlementPlace, text); }
    bool setSettlementAddress(const std::string& text) { return setText(kSettlementAddress, text); }

    std::string regNumber() const { return text(kRegNumber); }
    // The whole fixed-width fields, NUL padding included.
    Bytes regNumberField() const { return fieldBytes(kRegNumber); }
    Bytes innField() const { return fieldBytes(kInn); }
    std::string inn() const { return text(kInn); }
    std::string userName() const { return text(kUserName); }
    std::string settlementPlace() const { return text(kSettlementPlace); }
    std::string settlementAddress() const { return text(kSettlementAddress); }

    std::uint32_t regDateTime() const { return le::get32(bytes_.data() + kRegDateTimeAt); }
    void setRegDateTime(std::uint32_t value) { le::put32(bytes_.data() + kRegDateTimeAt, value); }
    std::uint32_t archiveId() const { return le::get32(bytes_.data() + kArchiveIdAt); }
    void setArchiveId(std::uint32_t value) { le::put32(bytes_.data() + kArchiveIdAt, value); }
    std::uint32_t checkValue() const { return le::get32(bytes_.data() + kCheckAt); }
    void setCheckValue(std::uint32_t value) { le::put32(bytes_.data() + kCheckAt, value); }

    // Slots 0 to 4; a higher index reads as an unused slot and sets nothing.
    TaxRate taxRate(std::size_t index) const;
    void setTaxRate(std::size_t index, const TaxRate& rate);

    // The check value binds the record to the factory serial and device key.
    bool computeCheck(const std::string& serial, const Bytes& deviceKey);
    bool verifyCheck(const std::string& serial, const Bytes& deviceKey) const;
    bool isValid() const;
    bool equals(const RegData& other) const;

    // The registration data as tag records: the five texts, the archive
    // identity, then one nested record per tax rate slot in use.
    TagList toTagList() const;

    // One registration tag asked for by the host.
    struct TagValue {
        static constexpr int kOk = 0;
        static constexpr int kUnknownTag = 14;
        int status = kUnknownTag;
        TagRecord record;  // empty for an unknown tag
    };
    TagValue tagValue(tag::Number tag) const;

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

  private:
    struct Field {
        std::size_t at;
        std::size_t width;
    };
    static constexpr Field kRegNumber{0, 16};
    static constexpr Field kInn{16, 12};
    static constexpr Field kUserName{28, 256};
    static constexpr Field kSettlementPlace{284, 256};
    static constexpr Field kSettlementAddress{540, 256};
    static constexpr std::size_t kTaxRatesAt = 796;
    static constexpr std::size_t kRegDateTimeAt = 956;
    static constexpr std::size_t kArchiveIdAt = 960;
    static constexpr std::size_t kCheckAt = 964;

    bool setText(Field field, const std::string& text);
    std::string text(Field field) const;
    Bytes fieldBytes(Field of) const {
        return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(of.at),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(of.at + of.width));
    }
    std::uint32_t check(const std::string& serial, const Bytes& deviceKey) const;

    Image bytes_{};
};
