// SPDX-License-Identifier: MIT
#pragma once
// What the error line needs of the system: where a call lies in the program's image, and the
// standard output to write the line to.

#include <cstddef>
#include <cstdint>

namespace console::error_output {

// The address of the call instruction before `return_address`, as the image's file gives it
// (what addr2line takes). Safe in a signal handler.
std::uintptr_t image_address_of_call(const void* return_address);
// Writes the line to the standard output; one that cannot take it changes nothing. Safe in a
// signal handler.
void write_line(const char* line, std::size_t size);

}  // namespace console::error_output
