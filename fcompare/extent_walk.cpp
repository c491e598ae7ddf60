// SPDX-License-Identifier: MIT
#include "fcompare/extent_walk.hpp"

namespace fcompare {

Extent ExtentWalk::at(const FileReader& file, std::uint64_t offset) {
    // After forget() both bounds are 0, so every offset falls outside and the file is asked again;
    // `end` itself already belongs to the next extent.
    if (offset < from_ || offset >= known_.end) {
        constexpr std::uint64_t kDataStretch = std::uint64_t{16} << 20;
        from_ = offset;
        const std::uint64_t data = file.data_from(offset);
        known_.hole = data > offset;
        known_.end = known_.hole ? data : offset + kDataStretch;
    }
    return known_;
}

}  // namespace fcompare
