// SPDX-License-Identifier: MIT
#pragma once
// The console on a terminal of the test's own, given back when the test ends.

#include <optional>
#include <string>

#include "console/console.hpp"
#include "tests/console/test_terminal.hpp"

namespace console::testing {

class TestConsole {
  public:
    explicit TestConsole(unsigned columns) : terminal_(columns) {}
    ~TestConsole();
    TestConsole(const TestConsole&) = delete;
    TestConsole& operator=(const TestConsole&) = delete;

    // Opens the console on the terminal, taken as a terminal of `type` (TERM).
    Console& open(const char* type = "xterm");
    // What the console showed, once it has given the terminal back and sent all it kept.
    std::string shown_to_the_end();
    // Closes the terminal's other side: from here on the console's calls on it fail, its
    // close included.
    void hang_up();

    TestTerminal& terminal() { return terminal_; }

  private:
    TestTerminal terminal_;
    std::optional<Console> console_;
    bool hung_up_ = false;
};

}  // namespace console::testing
