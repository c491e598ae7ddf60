// SPDX-License-Identifier: MIT
#include "fcompare/page_buffer.hpp"

#include <windows.h>

#include <algorithm>
#include <new>

namespace fcompare {

std::size_t page_size() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

PageBuffer::PageBuffer(std::size_t size) {
    // Whole pages of their own, from the system, which always start on a page boundary.
    bytes_.reset(static_cast<unsigned char*>(VirtualAlloc(
        nullptr, std::max<std::size_t>(size, 1), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
    if (!bytes_) throw std::bad_alloc();
}

void PageBuffer::Free::operator()(unsigned char* bytes) const {
    VirtualFree(bytes, 0, MEM_RELEASE);
}

}  // namespace fcompare
