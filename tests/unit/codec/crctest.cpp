/*
 * Checks one-shot and incremental checksums against known values over the digits 1 to 9.
 */
#include "codec/crc.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kCheckInput = "123456789";

const std::uint8_t* checkBytes() {
    return reinterpret_cast<const std::uint8_t*>(kCheckInput.data());
}

TEST(Crc, CheckValuesOverTheStandardInput) {
    EXPECT_EQ(Crc16::of(checkBytes(), kCheckInput.size()), 0x29B1);
    EXPECT_EQ(Crc32::of(checkBytes(), kCheckInput.size()), 0xCBF43926u);
}

TEST(Crc, IncrementalEqualsOneShot) {
    // The split runs from 0 to the full 9 bytes, so an empty first or last chunk must leave the
    // value unchanged.
    for (std::size_t split = 0; split <= kCheckInput.size(); ++split) {
        Crc32 crc32;
        crc32.add(checkBytes(), split);
        crc32.add(checkBytes() + split, kCheckInput.size() - split);
        EXPECT_EQ(crc32.value(), 0xCBF43926u) << "split at " << split;
    }
}

}  // namespace
