// SPDX-License-Identifier: MIT
#include "fcompare/scan_system.hpp"

#include <windows.h>

#include <algorithm>

#include "fcompare/piece.hpp"

namespace fcompare {

unsigned ScanShape::default_threads() {
    constexpr unsigned kMostThreads = 8;
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
    const auto usable = static_cast<unsigned>(__builtin_popcountll(process));
    return std::clamp(usable, 1u, kMostThreads);
}

namespace scan_system {
namespace {

// Kernel handles keep to 32 bits on 64-bit Windows, for 32-bit processes to share them.
HANDLE handle_of(int wake) { return LongToHandle(wake); }

int close_handle(int handle) {
    return CloseHandle(handle_of(handle)) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace

Failure make_wake_up(int& wake) {
    // Reset by hand, so that it stays raised until the caller has looked, as an eventfd's count.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return {static_cast<int>(GetLastError()), __builtin_return_address(0)};
    wake = HandleToLong(event);
    return {};
}

int close_wake_up(int wake) { return close_handle(wake); }

void raise_wake_up(int wake) { SetEvent(handle_of(wake)); }

void clear_wake_up(int wake) { ResetEvent(handle_of(wake)); }

int copy_of(int fd, int& error) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_of(fd), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        error = static_cast<int>(GetLastError());
        return -1;
    }
    error = 0;
    return HandleToLong(copy);
}

int close_copy(int copy) { return close_handle(copy); }

// A thread's stack is the size asked for; nothing comes on top.
std::size_t least_stack() { return 0; }

// Nothing to hold: the console's control events come on a thread of their own.
struct OutsideSignalsBlocked::Mask {};

OutsideSignalsBlocked::OutsideSignalsBlocked() = default;

OutsideSignalsBlocked::~OutsideSignalsBlocked() = default;

}  // namespace scan_system
}  // namespace fcompare
