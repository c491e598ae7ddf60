// SPDX-License-Identifier: MIT
#pragma once
// A terminal of the test's own: a pseudo-terminal pair inside the test process. The console
// opens its terminal side by name, as it opens /dev/tty; the test types on the other side, as a
// user would, and reads what the console showed. Not the process's controlling terminal, so the
// kernel sends no SIGWINCH for a resize: the test raises it, as the kernel would.

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace console::testing {

class TestTerminal {
  public:
    explicit TestTerminal(unsigned columns = 80);
    ~TestTerminal();
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    // The terminal side's name, for the console to open.
    const std::string& device() const { return device_; }
    // Types `keys` and returns once the terminal side holds them for reading.
    void type(std::string_view keys);
    // Types `keys` for a console that waits for them, and takes them as they come.
    void type_to_a_reader(std::string_view keys);
    // Everything the console has shown since the last call: what the terminal side had taken
    // by now, in order.
    std::string shown();
    // Reads what the console shows until it has shown `text`, and returns all it showed up to
    // there; the rest is for the next call.
    std::string shown_until(std::string_view text);
    // Gives the terminal a new width, as a window dragged wider or narrower does.
    void resize(unsigned columns);
    // The terminal side's settings as they stand.
    termios settings() const;
    // How many typed bytes wait unread on the terminal side.
    int unread() const;
    // Closes the test's side, as a terminal window closed does: the terminal side hangs up.
    void hang_up();

  private:
    // Reads more of what the console showed into `received_`; false where nothing came.
    bool receive();

    int controller_ = -1;
    // Held open by the test, so that the pair lives whatever the console opens and closes.
    int terminal_ = -1;
    std::string device_;
    std::string received_;
};

}  // namespace console::testing
