// SPDX-License-Identifier: MIT
#pragma once
// What is written to the terminal, gathered and sent in one write just before the program
// blocks, ends or shows the error line: a run with many lines is not bound by system calls,
// and the screen shows the same as if every text had gone out at once.

#include <string_view>

namespace console::output_batch {

// Keeps `bytes` for the next send; sends at once when the batch has grown large.
// Returns 0, or the error code of a send that failed.
[[nodiscard]] int add(std::string_view bytes);
// Sends what is kept to the terminal. Returns 0, or the system's error code; what could not be
// sent is dropped either way.
[[nodiscard]] int send();
// The same from a handler that ends the program, so that the screen shows what was written
// before it, as if every text had gone out at once; nothing more when a send was under way.
// Returns 0, or the system's error code. Safe in a signal handler on the thread that adds.
int send_from_handler();

}  // namespace console::output_batch
