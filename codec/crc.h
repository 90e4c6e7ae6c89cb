#pragma once

#include "codec/bytes.h"

#include <cstddef>
#include <cstdint>

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection,
// no final XOR. Protects host frames, document descriptors and data.
class Crc16 {
  public:
    static constexpr std::uint16_t kInitial = 0xFFFF;

    static std::uint16_t update(std::uint16_t crc, const std::uint8_t* data, std::size_t size);
    static std::uint16_t of(const std::uint8_t* data, std::size_t size) {
        return update(kInitial, data, size);
    }
    static std::uint16_t of(const Bytes& bytes) { return of(bytes.data(), bytes.size()); }
};

// CRC-32 of IEEE 802.3, the one zlib computes. Makes transaction identifiers,
// record check values and fiscal signs.
class Crc32 {
  public:
    Crc32& add(const std::uint8_t* data, std::size_t size);
    Crc32& add(const Bytes& bytes) { return add(bytes.data(), bytes.size()); }
    std::uint32_t value() const { return ~state_; }

    static std::uint32_t of(const std::uint8_t* data, std::size_t size) {
        return Crc32().add(data, size).value();
    }
    static std::uint32_t of(const Bytes& bytes) { return of(bytes.data(), bytes.size()); }

  private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};
