#pragma once

#include "codec/bytes.h"
#include "codec/documenttype.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The 64-byte binary index entry of one fiscal document, shared by the
// internal storage, the SD archive and the host. Integers little-endian,
// unaligned.
class DocDescriptor {
  public:
    static constexpr std::size_t kSize = 64;
    using Image = std::array<std::uint8_t, kSize>;

    // Document types.
    static constexpr std::uint8_t kRegistration = toByte(DocumentType::Registration);
    static constexpr std::uint8_t kShiftClose = toByte(DocumentType::ShiftClose);
    static constexpr std::uint8_t kReceipt = toByte(DocumentType::Receipt);
    static constexpr std::uint8_t kArchiveClose = toByte(DocumentType::ArchiveClose);
    static constexpr std::uint8_t kCashIn = toByte(DocumentType::CashIn);
    static constexpr std::uint8_t kCashOut = toByte(DocumentType::CashOut);
    static constexpr std::uint8_t kShiftOpen = toByte(DocumentType::ShiftOpen);

    DocDescriptor() = default;
    explicit DocDescriptor(const Image& image) : bytes_(image) {}

    std::uint8_t type() const { return bytes_[kTypeAt]; }
    void setType(std::uint8_t value) { bytes_[kTypeAt] = value; }
    std::uint32_t number() const { return le::get32(at(kNumberAt)); }
    void setNumber(std::uint32_t value) { le::put32(at(kNumberAt), value); }
    // Seconds since the epoch, as the system clock gave them.
    std::uint32_t dateTime() const { return le::get32(at(kDateTimeAt)); }
    void setDateTime(std::uint32_t value) { le::put32(at(kDateTimeAt), value); }
    std::uint16_t shift() const { return le::get16(at(kShiftAt)); }
    void setShift(std::uint16_t value) { le::put16(at(kShiftAt), value); }
    std::uint32_t fiscalSign() const { return le::get32(at(kFiscalSignAt)); }
    void setFiscalSign(std::uint32_t value) { le::put32(at(kFiscalSignAt), value); }
    std::uint8_t cashier() const { return bytes_[kCashierAt]; }
    void setCashier(std::uint8_t value) { bytes_[kCashierAt] = value; }
    std::uint16_t dataLength() const { return le::get16(at(kDataLengthAt)); }
    void setDataLength(std::uint16_t value) { le::put16(at(kDataLengthAt), value); }
    std::uint64_t dataOffset() const { return le::get64(at(kDataOffsetAt)); }
    void setDataOffset(std::uint64_t value) { le::put64(at(kDataOffsetAt), value); }
    std::uint16_t dataCrc() const { return le::get16(at(kDataCrcAt)); }
    void setDataCrc(std::uint16_t value) { le::put16(at(kDataCrcAt), value); }
    std::uint32_t registrationNumber() const { return le::get32(at(kRegistrationNumberAt)); }
    void setRegistrationNumber(std::uint32_t value) { le::put32(at(kRegistrationNumberAt), value); }
    std::uint16_t descriptorCrc() const { return le::get16(at(kDescriptorCrcAt)); }
    void setDescriptorCrc(std::uint16_t value) { le::put16(at(kDescriptorCrcAt), value); }

    // The CRC-16 of bytes 0 to 37 as they stand before the registration
    // number is filled in: that field counts as zero.
    std::uint16_t computeDescriptorCrc() const;

    const Image& bytes() const { return bytes_; }
    Image& mutableBytes() { return bytes_; }

    friend bool operator==(const DocDescriptor& a, const DocDescriptor& b) {
        return a.bytes_ == b.bytes_;
    }
    friend bool operator!=(const DocDescriptor& a, const DocDescriptor& b) { return !(a == b); }

  private:
    static constexpr std::size_t kTypeAt = 0;
    static constexpr std::size_t kNumberAt = 1;
    static constexpr std::size_t kDateTimeAt = 5;
    static constexpr std::size_t kShiftAt = 9;
    static constexpr std::size_t kFiscalSignAt = 11;
    static constexpr std::size_t kCashierAt = 15;
    static constexpr std::size_t kDataLengthAt = 16;
    static constexpr std::size_t kDataOffsetAt = 18;
    static constexpr std::size_t kDataCrcAt = 26;
    static constexpr std::size_t kRegistrationNumberAt = 28;
    static constexpr std::size_t kDescriptorCrcAt = 38;

    std::uint8_t* at(std::size_t offset) { return bytes_.data() + offset; }
    const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }

    Image bytes_{};
};
