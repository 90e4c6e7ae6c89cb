/*
 * Compares built host frames with known hex; an answer is 04, a two-byte length, the status, a
 * four-byte identifier, the data and two closing bytes.
 */
#include "codec/hostframe.h"

#include <gtest/gtest.h>

namespace {

Bytes hex(const char* text) {
    Bytes out;
    EXPECT_TRUE(fromHex(text, out)) << text;
    return out;
}

struct AnswerCase {
    std::uint8_t status;
    std::uint32_t id;
    const char* data;
    const char* frame;
};

class AnswerFrameTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerFrameTest, MatchesTheWire) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(toHex(hostframe::answer(c.status, c.id, hex(c.data))), c.frame);
}

// In the first frame 0800 is the length 8: status 1, identifier 4 and data 3 bytes. The literal is
// split inside the byte 06.
INSTANTIATE_TEST_SUITE_P(Known, AnswerFrameTest,
                         ::testing::Values(AnswerCase{0, 1, "000006",
                                                      "040800000100000000000"
                                                      "6D573"},
                                           AnswerCase{17, 0, "", "04050011000000006226"},
                                           AnswerCase{9, 0, "", "04050009000000001520"}));

TEST(HostFrame, RequestFramesMatchTheWire) {
    EXPECT_EQ(toHex(hostframe::request(0x33, 1, {})), "0405003301000000E11C");
    EXPECT_EQ(toHex(hostframe::wrap({0x33})), "040100339CFD");
}

TEST(HostFrame, AnswerBodyLimitIs4096BytesOfIdentifierAndData) {
    const Bytes largest = hostframe::answer(0, 7, Bytes(4092, 0xAB));
    // Three bytes for 04 and the length, one for the status, 4 + 4092 for identifier and data, two
    // closing bytes.
    ASSERT_EQ(largest.size(), 3u + 1 + 4096 + 2);
    EXPECT_EQ(le::get16(largest.data() + 1), 4097);
    EXPECT_EQ(largest[4], 7);
    // One data byte more exceeds the limit, and the answer shrinks to status 0B alone, without
    // identifier or data.
    EXPECT_EQ(toHex(hostframe::answer(0, 7, Bytes(4093, 0xAB))),
              "040100"
              "0B"
              "C74A");
}

}  // namespace
