// SPDX-License-Identifier: MIT
#pragma once
// The end of the program after an input or output error: the terminal is restored, one line
// "Runtime error NNN at XXXX:XXXX." goes to the standard output, and the exit code is NNN.
// XXXX:XXXX is the failing call's address in the program image, as addr2line reads it.

#include <cstdint>
#include <string>

#include "console/failure.hpp"

namespace console {

// Code of a read that meets the end of a file that has shrunk.
constexpr int kReadBeyondEnd = 100;

// The error line with its CR LF, for an address in the image.
std::string runtime_error_line(int code, std::uintptr_t image_address);

// Ends the program for `failure`, whose place is the return address of the call that failed
// (a function's __builtin_return_address(0)).
[[noreturn]] void end_with_runtime_error(Failure failure);

// The same from a signal handler, naming the place that calls this: only async-signal-safe
// calls, and the program ends without running exit handlers.
[[noreturn, gnu::noinline]] void end_with_runtime_error_in_handler(int code);

}  // namespace console
