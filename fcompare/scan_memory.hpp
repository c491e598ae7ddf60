// SPDX-License-Identifier: MIT
#pragma once
// The memory the scan may fill with what it reads ahead, and the scan's shape that keeps within
// it: read-ahead that does not fit is dropped by the system before it is used and read again.
// In a small memory cgroup one worker reads straight through, with the system's usual
// read-ahead where that fits well inside the memory, else with its own, smaller one.

#include <sys/types.h>

#include <cstdint>

#include "fcompare/piece.hpp"

namespace fcompare {

// The least of the memory cgroup's limits above this process (memory.max, or the first version's
// memory.limit_in_bytes) and the memory the system has available; what cannot be learnt counts
// as no limit.
std::uint64_t memory_at_hand();

// How far the system reads ahead on `device` as it stands, in bytes; where it cannot be
// learnt, as far as fits no small memory.
std::uint64_t read_ahead_of(dev_t device);

// The default shape where it fits well inside `memory`; else one worker, reading with the
// system's usual read-ahead of `read_ahead` bytes where that fits, or with its own.
ScanShape shape_within(std::uint64_t memory, std::uint64_t read_ahead);

}  // namespace fcompare
