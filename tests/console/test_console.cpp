// SPDX-License-Identifier: MIT
#include "tests/console/test_console.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace console::testing {

TestConsole::~TestConsole() {
    if (!console_) return;
    const Failure closed = console_->close();
    if (!hung_up_) {
        EXPECT_FALSE(closed);
    }
}

Console& TestConsole::open(const char* type) {
    setenv("TERM", type, 1);
    console_.emplace(terminal_.device());
    EXPECT_FALSE(console_->open());
    return *console_;
}

void TestConsole::hang_up() {
    terminal_.hang_up();
    hung_up_ = true;
}

std::string TestConsole::shown_to_the_end() {
    EXPECT_FALSE(console_->close());
    console_.reset();
    return terminal_.shown();
}

}  // namespace console::testing
