// SPDX-License-Identifier: MIT
#pragma once
// A buffer that starts on a page boundary: the system copies file data into it at full speed,
// whereas a destination a few bytes past a page boundary makes that copy several times slower.

#include <cstddef>
#include <memory>

namespace fcompare {

// The system's page size in bytes.
std::size_t page_size();
// `size` rounded up to whole pages.
inline std::size_t whole_pages(std::size_t size) {
    const std::size_t page = page_size();
    return (size + page - 1) / page * page;
}

class PageBuffer {
  public:
    // At least `size` bytes, uninitialised.
    explicit PageBuffer(std::size_t size);

    unsigned char* data() const { return bytes_.get(); }

  private:
    struct Free {
        void operator()(unsigned char* bytes) const;
    };
    std::unique_ptr<unsigned char[], Free> bytes_;
};

}  // namespace fcompare
