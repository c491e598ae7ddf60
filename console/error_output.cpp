// SPDX-License-Identifier: MIT
#include "console/error_output.hpp"

#include <link.h>
#include <signal.h>
#include <unistd.h>

#include "console/system_calls.hpp"

namespace console::error_output {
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

}  // namespace

std::uintptr_t image_address_of_call(const void* return_address) {
    // One byte back from the return address lands inside the call.
    const std::uintptr_t call = reinterpret_cast<std::uintptr_t>(return_address) - 1;
    if (call < kProgramCode.start || call >= kProgramCode.end) return call;
    return call - kProgramCode.load_bias;
}

void write_line(const char* line, std::size_t size) {
    // A closed pipe must give a write error rather than a signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    write_whole(STDOUT_FILENO, line, size);
}

}  // namespace console::error_output
