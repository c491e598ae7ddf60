// SPDX-License-Identifier: MIT
#include "console/error_output.hpp"

#include <windows.h>

namespace console::error_output {
namespace {

// Where the image was linked to load, and where it loaded.
struct Image {
    std::uintptr_t loaded = 0;
    std::uintptr_t linked = 0;
    std::uintptr_t size = 0;
};

const Image kProgram = [] {
    const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return Image{.loaded = base,
                 .linked = static_cast<std::uintptr_t>(headers->OptionalHeader.ImageBase),
                 .size = headers->OptionalHeader.SizeOfImage};
}();

}  // namespace

std::uintptr_t image_address_of_call(const void* return_address) {
    // One byte back from the return address lands inside the call; moved to where the image
    // was linked, whatever place the system loaded it at.
    const std::uintptr_t call = reinterpret_cast<std::uintptr_t>(return_address) - 1;
    if (call < kProgram.loaded || call >= kProgram.loaded + kProgram.size) return call;
    return call - kProgram.loaded + kProgram.linked;
}

void write_line(const char* line, std::size_t size) {
    // ASCII alone, the same in every code page.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace console::error_output
