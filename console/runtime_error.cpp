// SPDX-License-Identifier: MIT
#include "console/runtime_error.hpp"

#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"
#include "console/system_calls.hpp"

namespace console {
namespace {

struct Image {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t load_bias = 0;
};

int find_image(dl_phdr_info* info, std::size_t, void* data) {
    auto* image = static_cast<Image*>(data);
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[index];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && image->start >= start &&
            image->start < start + segment.p_memsz) {
            image->load_bias = info->dlpi_addr;
            image->start = start;
            image->end = start + segment.p_memsz;
            return 1;
        }
    }
    return 0;
}

// The code segment holding this file's code, the program's own: found once at start, since
// looking it up is no call a signal handler may make.
const Image kProgramCode = [] {
    Image image{.start = reinterpret_cast<std::uintptr_t>(&find_image)};
    dl_iterate_phdr(find_image, &image);
    return image;
}();

// The address of the call instruction itself, as the image's file gives it (what addr2line
// takes): one byte back from the return address lands inside the call.
std::uintptr_t image_address_of_call(const void* return_address) {
    const std::uintptr_t call = reinterpret_cast<std::uintptr_t>(return_address) - 1;
    if (call < kProgramCode.start || call >= kProgramCode.end) return call;
    return call - kProgramCode.load_bias;
}

constexpr std::size_t kLineSize = sizeof "Runtime error 000 at 0000:0000.\r\n";

// Async-signal-safe: no allocation, no stdio. Codes above 999 do not occur on Linux.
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
    format_line(code, static_cast<std::uint32_t>(image_address_of_call(return_address)), line);
    // The line is the last word: a standard output that cannot take it changes nothing, and a
    // closed pipe must give a write error rather than a signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    write_whole(STDOUT_FILENO, line, kLineSize - 1);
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
    _exit(code);
}

}  // namespace console
