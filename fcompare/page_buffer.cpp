// SPDX-License-Identifier: MIT
#include "fcompare/page_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace fcompare {
namespace {

// The huge page of x86-64 and of arm64 with 4 KiB pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

PageBuffer::PageBuffer(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t alignment = size >= kHugePage ? kHugePage : page;
    // aligned_alloc wants a whole number of alignments.
    const std::size_t rounded =
        (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
    bytes_.reset(static_cast<unsigned char*>(std::aligned_alloc(alignment, rounded)));
    if (!bytes_) throw std::bad_alloc();
    // Each page is a fault the first time a read fills it, and a fault can cost microseconds
    // (more under a hypervisor): huge pages make them 512 times fewer. Only advice, so a
    // system without them changes nothing.
    if (alignment == kHugePage) madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
}

void PageBuffer::Free::operator()(unsigned char* bytes) const { std::free(bytes); }

}  // namespace fcompare
