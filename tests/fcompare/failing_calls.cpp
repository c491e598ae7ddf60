// SPDX-License-Identifier: MIT
// Test-only: loaded into the comparer with LD_PRELOAD by the fault tests, never linked into it.
// Makes read, write or close fail on one file, as a failing disk or terminal would, steered by
// the environment:
//   FAIL_CALL   read, write or close
//   FAIL_FILE   the file's path as /proc/self/fd shows it, or "terminal" for any terminal
//   FAIL_AFTER  bytes that call carries on that file before it fails (default 0); a call that
//               would carry more stops short at the limit
//   FAIL_ERRNO  the error code (default EIO)
// A read at an offset (pread) counts as a read too: it fails where it would carry bytes from
// FAIL_AFTER on, as a bad sector there would make it, whatever the order of the reads.
//
// Apart from the faults, SLOW_READS_US makes every read at an offset take that many
// microseconds longer, as a slow disk would.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { None, Read, Write, Close };

struct Fault {
    Call call = Call::None;
    const char* file = "";
    unsigned long long after = 0;
    int error = EIO;
};

Fault fault_from_environment() {
    Fault fault;
    const char* call = std::getenv("FAIL_CALL");
    const char* file = std::getenv("FAIL_FILE");
    if (call == nullptr || file == nullptr) return fault;
    if (std::strcmp(call, "read") == 0) fault.call = Call::Read;
    if (std::strcmp(call, "write") == 0) fault.call = Call::Write;
    if (std::strcmp(call, "close") == 0) fault.call = Call::Close;
    fault.file = file;
    if (const char* after = std::getenv("FAIL_AFTER"))
        fault.after = std::strtoull(after, nullptr, 10);
    if (const char* error = std::getenv("FAIL_ERRNO")) fault.error = std::atoi(error);
    return fault;
}

const Fault& fault() {
    static const Fault fault = fault_from_environment();
    return fault;
}

bool is_faulty_file(int fd) {
    if (std::strcmp(fault().file, "terminal") == 0) return isatty(fd) == 1;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    return std::strcmp(path, fault().file) == 0;
}

constexpr int kFiles = 1024;
unsigned long long carried[kFiles];  // bytes each file's faulty call has carried so far

bool affects(Call call, int fd) {
    return fault().call == call && fd >= 0 && fd < kFiles && is_faulty_file(fd);
}

// The bytes a read or write of `count` bytes on the faulty file may carry, or -1 when it fails.
ssize_t allowance(int fd, std::size_t count) {
    if (carried[fd] >= fault().after) return -1;
    return static_cast<ssize_t>(std::min<unsigned long long>(count, fault().after - carried[fd]));
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename Buffer>
ssize_t transfer(Call call, ssize_t (*real_call)(int, Buffer, std::size_t), int fd, Buffer buffer,
                 std::size_t count) {
    if (!affects(call, fd)) return real_call(fd, buffer, count);
    const ssize_t allowed = allowance(fd, count);
    if (allowed < 0) {
        errno = fault().error;
        return -1;
    }
    const ssize_t done = real_call(fd, buffer, static_cast<std::size_t>(allowed));
    if (done > 0) carried[fd] += static_cast<unsigned long long>(done);
    return done;
}

// Bytes a read at `offset` of `count` bytes on the faulty file may carry, or -1 when it fails.
ssize_t allowance_at(off_t offset, std::size_t count) {
    const auto start = static_cast<unsigned long long>(offset);
    if (start >= fault().after) return -1;
    return static_cast<ssize_t>(std::min<unsigned long long>(count, fault().after - start));
}

void slow_down() {
    static const long delay = [] {
        const char* microseconds = std::getenv("SLOW_READS_US");
        return microseconds == nullptr ? 0L : std::atol(microseconds);
    }();
    if (delay <= 0) return;
    timespec pause{.tv_sec = delay / 1000000, .tv_nsec = delay % 1000000 * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
    static const auto real_pread = real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    slow_down();
    if (!affects(Call::Read, fd)) return real_pread(fd, buffer, count, offset);
    const ssize_t allowed = allowance_at(offset, count);
    if (allowed < 0) {
        errno = fault().error;
        return -1;
    }
    return real_pread(fd, buffer, static_cast<std::size_t>(allowed), offset);
}

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    static const auto real_read = real<ssize_t (*)(int, void*, std::size_t)>("read");
    return transfer(Call::Read, real_read, fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
    static const auto real_write = real<ssize_t (*)(int, const void*, std::size_t)>("write");
    return transfer(Call::Write, real_write, fd, buffer, count);
}

extern "C" int close(int fd) {
    static const auto real_close = real<int (*)(int)>("close");
    const bool fails = affects(Call::Close, fd);
    if (fd >= 0 && fd < kFiles) carried[fd] = 0;
    const int result = real_close(fd);
    if (!fails) return result;
    // Closed all the same, as a close that reports a late write-back error has.
    errno = fault().error;
    return -1;
}
