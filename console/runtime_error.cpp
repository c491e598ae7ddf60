// SPDX-License-Identifier: MIT
#include "console/runtime_error.hpp"

#include <cstdlib>

#include "console/error_output.hpp"
#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"

namespace console {
namespace {

constexpr std::size_t kLineSize = sizeof "Runtime error 000 at 0000:0000.\r\n";

// Async-signal-safe: no allocation, no stdio. Codes above 999 do not occur on Linux; on Windows
// the line keeps their last three digits, the exit code the whole.
void format_line(int code, std::uint32_t location, char (&line)[kLineSize]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr char kTemplate[] = "Runtime error 000 at 0000:0000.\r\n";
    static_assert(sizeof kTemplate == kLineSize);
    for (std::size_t at = 0; at < kLineSize; ++at) line[at] = kTemplate[at];
    const auto number = static_cast<unsigned>(code) % 1000;
    line[14] = static_cast<char>('0' + number / 100);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    constexpr std::size_t kDigitPlaces[] = {21, 22, 23, 24, 26, 27, 28, 29};
    for (std::size_t digit = 0; digit < 8; ++digit) {
        line[kDigitPlaces[digit]] = kHex[(location >> (28 - 4 * digit)) & 0xF];
    }
}

void report(int code, const void* return_address) {
    // Given back first; should that fail, the error that ends the run is still the one shown.
    raw_terminal::give_back();
    char line[kLineSize];
    format_line(code,
                static_cast<std::uint32_t>(error_output::image_address_of_call(return_address)),
                line);
    // The line is the last word: a standard output that cannot take it changes nothing.
    error_output::write_line(line, kLineSize - 1);
}

}  // namespace

std::string runtime_error_line(int code, std::uintptr_t image_address) {
    char line[kLineSize];
    format_line(code, static_cast<std::uint32_t>(image_address), line);
    return std::string(line, kLineSize - 1);
}

void end_with_runtime_error(Failure failure) {
    // A terminal that hung up fails every call: that is its hangup, seen before SIGHUP came.
    if (raw_terminal::hung_up()) raw_terminal::hang_up();
    // What was written before the error is on screen before the error line, as it would be had
    // it gone out at once. Should the terminal not take it, that write is the first failure of
    // the run, as it would have been had it gone out at once: its error is the one reported, at
    // the place where the output was due.
    // The keypad is given back in the same write.
    int unsent = output_batch::add(raw_terminal::take_keypad_given_back());
    if (unsent == 0) unsent = output_batch::send();
    const int code = unsent != 0 ? unsent : failure.code;
    report(code, failure.place);
    std::exit(code);
}

void end_with_runtime_error_in_handler(int code) {
    output_batch::send_from_handler();
    report(code, __builtin_return_address(0));
    std::_Exit(code);
}

}  // namespace console
