#include "records/docdescriptor.h"

#include "codec/crc.h"

#include <algorithm>

std::uint16_t DocDescriptor::computeDescriptorCrc() const {
    Image covered = bytes_;
    std::fill_n(covered.begin() + kRegistrationNumberAt, 4, std::uint8_t{0});
    return Crc16::of(covered.data(), kDescriptorCrcAt);
}
