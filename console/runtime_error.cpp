// SPDX-License-Identifier: MIT
#include "console/runtime_error.hpp"

#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/output_batch.hpp"
#include "console/raw_terminal.hpp"

namespace console {
namespace {

struct ImageSearch {
    std::uintptr_t address;
    std::uintptr_t load_bias = 0;
};

int find_image(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ImageSearch*>(data);
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[index];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search->address >= start &&
            search->address < start + segment.p_memsz) {
            search->load_bias = info->dlpi_addr;
            return 1;
        }
    }
    return 0;
}

// The address of the call instruction itself, as the image's file gives it (what addr2line
// takes): one byte back from the return address lands inside the call.
std::uintptr_t image_address_of_call(const void* return_address) {
    ImageSearch search{reinterpret_cast<std::uintptr_t>(return_address) - 1};
    dl_iterate_phdr(find_image, &search);
    return search.address - search.load_bias;
}

}  // namespace

std::string runtime_error_line(int code, std::uintptr_t image_address) {
    char line[64];
    const auto location = static_cast<std::uint32_t>(image_address);
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code, location >> 16,
                  location & 0xFFFF);
    return line;
}

void end_with_runtime_error(int code, const void* return_address) {
    // What was written before the error is on screen before the error line, as it would be had
    // it gone out at once. A terminal that takes nothing more changes nothing here.
    [[maybe_unused]] const int unsent = output_batch::send();
    raw_terminal::restore();
    const std::string line = runtime_error_line(code, image_address_of_call(return_address));
    // The line is the last word: a standard output that cannot take it changes nothing, and a
    // closed pipe must give a write error rather than a signal.
    signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
    std::exit(code);
}

void end_with_runtime_error(int code) { end_with_runtime_error(code, __builtin_return_address(0)); }

}  // namespace console
