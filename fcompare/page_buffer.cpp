// SPDX-License-Identifier: MIT
#include "fcompare/page_buffer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace fcompare {

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

PageBuffer::PageBuffer(std::size_t size) {
    const std::size_t page = page_size();
    // aligned_alloc wants a whole number of alignments.
    bytes_.reset(static_cast<unsigned char*>(
        std::aligned_alloc(page, whole_pages(std::max<std::size_t>(size, 1)))));
    if (!bytes_) throw std::bad_alloc();
}

// Memory from aligned_alloc must go back through free; the default delete[] of unique_ptr would be
// undefined behaviour.
void PageBuffer::Free::operator()(unsigned char* bytes) const { std::free(bytes); }

}  // namespace fcompare
