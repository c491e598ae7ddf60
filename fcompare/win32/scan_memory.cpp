// SPDX-License-Identifier: MIT
// The memory at hand on Windows: what the system has available. Windows tells no read-ahead of
// its own for a disk.
#include <windows.h>

#include <limits>

#include "fcompare/scan_memory.hpp"

namespace fcompare {

std::uint64_t memory_at_hand() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return std::numeric_limits<std::uint64_t>::max();
    return status.ullAvailPhys;
}

std::uint64_t read_ahead_of(dev_t) { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace fcompare
