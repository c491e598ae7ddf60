// SPDX-License-Identifier: MIT
#pragma once
// What the scan asks of the system that each system gives its own way: the caller's wake-up, the
// processors the workers may use, and the signals kept from them. The wake-up is named by an int
// on both: an eventfd on Linux, the handle of an event object on Windows (whose handles fit in
// 32 bits), which the terminal layer waits on beside the keyboard.

#include <cstddef>
#include <memory>

#include "fcompare/failure.hpp"

namespace fcompare::scan_system {

// Makes the caller's wake-up into `wake`, or returns the failure, named by the place that asks
// for it.
[[gnu::noinline]] Failure make_wake_up(int& wake);
// Lets the wake-up go. Returns 0, or the system's error code.
int close_wake_up(int wake);
// Makes the wake-up ready for a wait on it. It cannot fail.
void raise_wake_up(int wake);
// Takes a raised wake-up back, so that the next wait waits.
void clear_wake_up(int wake);

// The scan's own descriptor (a handle on Windows) of the file open as `fd`, or -1 with the
// system's error code in `error`.
int copy_of(int fd, int& error);
// Closes such a copy. Returns 0, or the system's error code.
int close_copy(int copy);
// The system's smallest stack of a thread, which a worker's stack comes on top of.
std::size_t least_stack();

// Blocks the signals from outside while it lives: they are for the caller's thread alone, whose
// handlers know what it was doing and what it has kept back, and threads started meanwhile
// inherit the mask. A fault still goes to the thread that makes it. Windows sends no signals.
class OutsideSignalsBlocked {
  public:
    OutsideSignalsBlocked();
    ~OutsideSignalsBlocked();
    OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
    OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

  private:
    struct Mask;
    std::unique_ptr<Mask> before_;
};

}  // namespace fcompare::scan_system
