// SPDX-License-Identifier: MIT
// The scan's shape for the memory at hand, the same on every system.
#include <algorithm>
#include <cstdint>

#include "fcompare/scan_memory.hpp"

namespace fcompare {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Below this the default shape's bytes in flight (and the system's read-ahead beside them) no
// longer sit well inside the memory: measured in bench/README.md.
constexpr std::uint64_t kRoomForDefault = 512 * kMiB;

}  // namespace

ScanShape shape_within(std::uint64_t memory, std::uint64_t read_ahead) {
    ScanShape shape;
    if (memory >= kRoomForDefault) return shape;
    // One worker reads straight through, as the device likes best.
    shape.threads = 1;
    // The system reads up to twice its read-ahead ahead in each file: an eighth of the memory
    // for each such stretch keeps all four well inside it.
    if (read_ahead <= memory / 8) {
        shape.system_read_ahead = SystemReadAhead::Usual;
        return shape;
    }
    // Else the worker asks for a sixteenth of the memory ahead in each file itself.
    shape.system_read_ahead = SystemReadAhead::Off;
    shape.own_read_ahead =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(memory / 16, 128 << 10, 8 * kMiB));
    return shape;
}

}  // namespace fcompare
