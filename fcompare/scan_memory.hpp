// SPDX-License-Identifier: MIT
#pragma once
// The memory the scan may fill with what it reads ahead, and the scan's shape that keeps within
// it: read-ahead that does not fit is dropped by the system before it is used and read again,
// so a scan in a small memory cgroup reads one worker's way, straight through, with the
// system's read-ahead off and its own reads as large as fit.

#include <cstdint>

#include "fcompare/piece.hpp"

namespace fcompare {

// The least of the memory cgroup's limits above this process (memory.max, or the first version's
// memory.limit_in_bytes) and the memory the system has available; what cannot be learnt counts
// as no limit.
std::uint64_t memory_at_hand();

// The default shape where it fits well inside `memory`; else fewer workers, fewer pieces ahead,
// and at the least one worker reading straight through without the system's read-ahead.
ScanShape shape_within(std::uint64_t memory);

}  // namespace fcompare
