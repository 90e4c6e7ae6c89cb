#pragma once

#include "codec/bytes.h"

#include <gtest/gtest.h>

namespace testing_support {

// The bytes a test writes out as hex digits (spaces allowed between them);
// text that is not hex fails the test that gave it.
inline Bytes hex(const char* text) {
    Bytes out;
    EXPECT_TRUE(fromHex(text, out)) << text;
    return out;
}

}  // namespace testing_support
