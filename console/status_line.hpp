// SPDX-License-Identifier: MIT
#pragma once
// A passing text (a status) on the current line, which is otherwise empty: cut to the
// terminal's width so that it never wraps, the cursor left at the line's start, and taken away
// without a trace before the next text, whatever changes of size came meanwhile. A break from
// outside takes it away too: its eraser is left with the raw terminal while it is shown.

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

class StatusLine {
  public:
    // `erases`: whether the terminal erases on request; one that cannot gets blanks instead.
    StatusLine(bool erases, bool utf8) : erases_(erases), utf8_(utf8) {}

    // Shows `text`, in the terminal's charset, in place of the status before, and sends it at
    // once. Returns 0, or the system's error code.
    [[nodiscard]] int show(std::string_view text);
    // Takes the status away, if one is shown, and sends that at once. Returns 0, or the
    // system's error code.
    [[nodiscard]] int erase();

  private:
    std::string eraser() const;
    // Takes the status as gone from the screen.
    void forget();

    bool erases_;
    bool utf8_;
    // Characters of the status, the widest since it was first shown; 0 when none is shown.
    std::size_t width_ = 0;
};

}  // namespace console
