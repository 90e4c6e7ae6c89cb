#include "codec/hostframe.h"

#include "codec/crc.h"

namespace hostframe {

std::uint16_t crcOf(const std::uint8_t* lengthBytes, const std::uint8_t* payload,
                    std::size_t payloadSize) {
    std::uint16_t crc = Crc16::update(Crc16::kInitial, lengthBytes, 2);
    return Crc16::update(crc, payload, payloadSize);
}

Bytes wrap(const Bytes& payload) {
    Bytes frame;
    frame.reserve(payload.size() + kHeadSize + kCrcSize);
    frame.push_back(kStart);
    le::append16(frame, static_cast<std::uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    le::append16(frame, crcOf(frame.data() + 1, payload.data(), payload.size()));
    return frame;
}

Bytes answer(std::uint8_t status, std::uint32_t id, const Bytes& data) {
    Bytes payload;
    if (4 + data.size() > kMaxAnswerBody) {
        payload.push_back(11);
        return wrap(payload);
    }
    payload.reserve(5 + data.size());
    payload.push_back(status);
    le::append32(payload, id);
    payload.insert(payload.end(), data.begin(), data.end());
    return wrap(payload);
}

Bytes request(std::uint8_t code, std::uint32_t id, const Bytes& data) {
    Bytes payload;
    payload.reserve(5 + data.size());
    payload.push_back(code);
    le::append32(payload, id);
    payload.insert(payload.end(), data.begin(), data.end());
    return wrap(payload);
}

}  // namespace hostframe
