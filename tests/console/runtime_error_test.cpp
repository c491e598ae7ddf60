// SPDX-License-Identifier: MIT
#include "console/runtime_error.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

// Pins the exact text of a runtime error, closing carriage return and line feed included.
TEST(RuntimeErrorLine, CodeInThreeDigitsAddressInTwoGroups) {
    EXPECT_EQ(runtime_error_line(2, 0x2AFC), "Runtime error 002 at 0000:2AFC.\r\n");
    // 0x1F00AB splits into its upper 16 bits, 001F, and its lower 16, 00AB.
    EXPECT_EQ(runtime_error_line(100, 0x1F00AB), "Runtime error 100 at 001F:00AB.\r\n");
    EXPECT_EQ(runtime_error_line(255, 0xFFFFFFFF), "Runtime error 255 at FFFF:FFFF.\r\n");
}

}  // namespace
}  // namespace console
