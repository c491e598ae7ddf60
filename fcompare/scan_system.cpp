// SPDX-License-Identifier: MIT
#include "fcompare/scan_system.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/system_calls.hpp"
#include "fcompare/piece.hpp"

namespace fcompare {

unsigned ScanShape::default_threads() {
    constexpr unsigned kMostThreads = 8;
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
    return std::clamp(static_cast<unsigned>(CPU_COUNT(&usable)), 1u, kMostThreads);
}

namespace scan_system {

Failure make_wake_up(int& wake) {
    wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) return {errno, __builtin_return_address(0)};
    return {};
}

int close_wake_up(int wake) {
    // Interrupted, a close on Linux has still let the descriptor go.
    return close(wake) != 0 && errno != EINTR ? errno : 0;
}

// The count would have to reach 2^64 - 1 for the write to fail.
void raise_wake_up(int wake) { eventfd_write(wake, 1); }

void clear_wake_up(int wake) {
    eventfd_t count = 0;
    eventfd_read(wake, &count);
}

int copy_of(int fd, int& error) {
    const int copy = console::retry_interrupted([&] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); });
    error = copy < 0 ? errno : 0;
    return copy;
}

int close_copy(int copy) { return close_wake_up(copy); }

std::size_t least_stack() {
    const long least = sysconf(_SC_THREAD_STACK_MIN);
    return static_cast<std::size_t>(std::max(least, 0L));
}

struct OutsideSignalsBlocked::Mask {
    sigset_t signals;
};

OutsideSignalsBlocked::OutsideSignalsBlocked() : before_(std::make_unique<Mask>()) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGABRT, SIGILL, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE}) {
        sigdelset(&blocked, fault);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &before_->signals);
}

OutsideSignalsBlocked::~OutsideSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &before_->signals, nullptr);
}

}  // namespace scan_system
}  // namespace fcompare
