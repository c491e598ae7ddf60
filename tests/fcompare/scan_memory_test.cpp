// SPDX-License-Identifier: MIT
#include "fcompare/scan_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace fcompare {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct MemoryCase {
    std::uint64_t memory;
    std::uint64_t read_ahead;
    unsigned threads;  // 0: the default
    SystemReadAhead system;
    std::size_t own;
};

// What the scan reads ahead, by the memory at hand and the device's read-ahead: the default
// with room, the system's usual read-ahead where eight of it fit, else its own sixteenth.
TEST(ScanMemoryTest, ReadsAheadWellInsideTheMemory) {
    const unsigned all = ScanShape{}.threads;
    const MemoryCase cases[] = {
        {24576 * kMiB, 8 * kMiB, all, SystemReadAhead::Doubled, 0},
        {512 * kMiB, 8 * kMiB, all, SystemReadAhead::Doubled, 0},
        {256 * kMiB, 8 * kMiB, 1, SystemReadAhead::Usual, 0},
        {64 * kMiB, 8 * kMiB, 1, SystemReadAhead::Usual, 0},
        {63 * kMiB, 8 * kMiB, 1, SystemReadAhead::Off, 63 * kMiB / 16},
        {16 * kMiB, 8 * kMiB, 1, SystemReadAhead::Off, 1 * kMiB},
        {4 * kMiB, 8 * kMiB, 1, SystemReadAhead::Off, 256 << 10},
        {4 * kMiB, 128 << 10, 1, SystemReadAhead::Usual, 0},
        {1 * kMiB, 128 << 10, 1, SystemReadAhead::Usual, 0},
        {1 * kMiB, 8 * kMiB, 1, SystemReadAhead::Off, 128 << 10},
        // A device whose read-ahead is unknown gets the scan's own.
        {256 * kMiB, UINT64_MAX, 1, SystemReadAhead::Off, 8 * kMiB},
    };
    for (const MemoryCase& row : cases) {
        SCOPED_TRACE(testing::Message()
                     << row.memory / kMiB << " MiB, read-ahead " << row.read_ahead);
        const ScanShape shape = shape_within(row.memory, row.read_ahead);
        EXPECT_EQ(shape.threads, row.threads);
        EXPECT_EQ(shape.system_read_ahead, row.system);
        EXPECT_EQ(shape.own_read_ahead, row.own);
    }
}

}  // namespace
}  // namespace fcompare
