#pragma once

#include "codec/bytes.h"

#include <cstdint>

// The frame both directions of the host link share: start byte 0x04, a
// 16-bit little-endian payload length, the payload, and the CRC-16 of the
// length bytes and payload, low byte first.
namespace hostframe {

constexpr std::uint8_t kStart = 0x04;
constexpr std::uint8_t kResend = 0x05;
constexpr std::size_t kMaxRequestPayload = 1024;
constexpr std::size_t kMaxAnswerBody = 4096;  // identifier and answer data
constexpr std::size_t kHeadSize = 3;
constexpr std::size_t kCrcSize = 2;

// Wraps a payload into a whole frame.
Bytes wrap(const Bytes& payload);

// CRC over the two length bytes followed by the payload.
std::uint16_t crcOf(const std::uint8_t* lengthBytes, const std::uint8_t* payload,
                    std::size_t payloadSize);

// The answer frame for a status, identifier and data; an identifier and data
// longer than 4096 bytes together become the lone status 11.
Bytes answer(std::uint8_t status, std::uint32_t id, const Bytes& data);

// A request frame as a host sends it: code, identifier, data.
Bytes request(std::uint8_t code, std::uint32_t id, const Bytes& data);

}  // namespace hostframe
