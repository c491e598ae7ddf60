// SPDX-License-Identifier: MIT
// Test-only: loaded into the comparer with LD_PRELOAD by the fault tests, never linked into it.
// Makes one kind of call fail as a failing disk or terminal would, or a signal would interrupt
// it, steered by the environment:
//   FAIL_CALL   open, fstat, fcntl, lseek, read, write, close, tcgetattr, tcsetattr, eventfd,
//               pthread_create (a thread's start) or poll
//   FAIL_FILE   only calls on this file count: its path as /proc/self/fd shows it, or
//               "terminal" for any terminal (for poll: the first descriptor it waits on);
//               unset, every call of that kind counts
//   FAIL_AT     the call that fails, counted from 1 (FAIL_AT or FAIL_AFTER, not both)
//   FAIL_AFTER  for read and write: bytes the call carries on that file before it fails; a call
//               that would carry more stops short at the limit
//   FAIL_ERRNO  the error code (default EIO); EINTR plays a call a signal interrupted
//   FAIL_SHORT  for read and write at FAIL_AT: the call carries one byte less than asked,
//               instead of failing
//   FAIL_HOLD   with FAIL_AT: the call is made, then the program is held while the file named
//               here exists; it is created when the hold begins. With FAIL_AFTER, for a read
//               at an offset: instead of failing, each read that carries the byte at that
//               offset is made, then held so
//   FAIL_COUNTS a file in which the calls of each kind are counted as they are made, as twelve
//               32-bit counts in the order above (kept there even when the program ends by
//               _exit), then a thirteenth: the writes made to a terminal that had hung up
//   FAIL_REPORT for read and write with FAIL_AT: a file into which the path of the file the
//               failing call was made on is written, as /proc/self/fd shows it
// A read at an offset (pread, or preadv2 of one piece) is a read: it counts as one, and with
// FAIL_AFTER it fails where
// it would carry bytes from that offset of the file on, as a bad sector there would, whatever
// the order in which the program's threads read.
//
// Apart from the faults, SLOW_READS_US makes every read at an offset take that many
// microseconds longer, as a slow disk would, and SIZE_ZERO (a path, as FAIL_FILE) makes fstat
// say that file holds 0 bytes, as a file system whose sizes lie would.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call {
    Open,
    Fstat,
    Fcntl,
    Lseek,
    Read,
    Write,
    Close,
    Tcgetattr,
    Tcsetattr,
    Eventfd,
    ThreadStart,
    Poll,
    kCalls,
    None
};
// Where the writes to a terminal that had hung up are counted, after the calls.
constexpr int kHungUpWrites = kCalls;
constexpr const char* kCallNames[] = {"open",      "fstat",   "fcntl",          "lseek",
                                      "read",      "write",   "close",          "tcgetattr",
                                      "tcsetattr", "eventfd", "pthread_create", "poll"};

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Fault {
    Call call = None;
    const char* file = nullptr;
    unsigned long at = 0;
    bool by_bytes = false;
    unsigned long long after = 0;
    int error = EIO;
    bool short_transfer = false;
    const char* hold = nullptr;
    std::uint32_t* counts = nullptr;
};

std::uint32_t* shared_counts(const char* path) {
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    static const auto real_close = real<int (*)(int)>("close");
    const int fd = real_open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const std::size_t size = (kCalls + 1) * sizeof(std::uint32_t);
    void* counts = ftruncate(fd, static_cast<off_t>(size)) == 0
                       ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    real_close(fd);
    return counts == MAP_FAILED ? nullptr : static_cast<std::uint32_t*>(counts);
}

Fault fault_from_environment() {
    Fault fault;
    if (const char* counts = std::getenv("FAIL_COUNTS")) fault.counts = shared_counts(counts);
    const char* call = std::getenv("FAIL_CALL");
    if (call == nullptr) return fault;
    for (int kind = 0; kind < kCalls; ++kind) {
        if (std::strcmp(call, kCallNames[kind]) == 0) fault.call = static_cast<Call>(kind);
    }
    fault.file = std::getenv("FAIL_FILE");
    if (const char* at = std::getenv("FAIL_AT")) fault.at = std::strtoul(at, nullptr, 10);
    if (const char* after = std::getenv("FAIL_AFTER")) {
        fault.by_bytes = true;
        fault.after = std::strtoull(after, nullptr, 10);
    }
    if (const char* error = std::getenv("FAIL_ERRNO")) fault.error = std::atoi(error);
    fault.short_transfer = std::getenv("FAIL_SHORT") != nullptr;
    fault.hold = std::getenv("FAIL_HOLD");
    return fault;
}

const Fault& fault() {
    static const Fault fault = fault_from_environment();
    return fault;
}

// Whether `fd` is open on the file at `path`, as /proc/self/fd shows it.
bool is_file(int fd, const char* path) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    return std::strcmp(target, path) == 0;
}

bool is_faulty_file(int fd) {
    if (fault().file == nullptr) return true;
    if (std::strcmp(fault().file, "terminal") == 0) return isatty(fd) == 1;
    return is_file(fd, fault().file);
}

bool is_faulty_name(const char* name) {
    if (fault().file == nullptr) return true;
    if (std::strcmp(fault().file, "terminal") == 0) return std::strcmp(name, "/dev/tty") == 0;
    return std::strcmp(fault().file, name) == 0;
}

constexpr int kFiles = 1024;
unsigned long long carried[kFiles];  // bytes each file's faulty call has carried so far
unsigned long calls_counted;         // calls of the faulty kind on the faulty file so far

enum class Verdict { Pass, Fail, Short, Hold };

// What happens to this call of `call`, on a file that `on_faulty_file` tells.
Verdict judge(Call call, bool on_faulty_file) {
    // Atomic: the comparer reads its files from several threads.
    if (fault().counts != nullptr) __atomic_add_fetch(&fault().counts[call], 1, __ATOMIC_RELAXED);
    if (fault().call != call || !on_faulty_file || fault().by_bytes) return Verdict::Pass;
    if (__atomic_add_fetch(&calls_counted, 1, __ATOMIC_RELAXED) != fault().at) return Verdict::Pass;
    if (fault().hold != nullptr) return Verdict::Hold;
    return fault().short_transfer ? Verdict::Short : Verdict::Fail;
}

bool on_file(int fd) { return fd >= 0 && fd < kFiles && is_faulty_file(fd); }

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

void hold() {
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    static const auto real_close = real<int (*)(int)>("close");
    const int marker = real_open(fault().hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) real_close(marker);
    const timespec pause{0, 10'000'000};
    struct stat status {};
    while (stat(fault().hold, &status) == 0) nanosleep(&pause, nullptr);
}

// Runs `make` (the real call) unless the verdict says this call fails.
template <typename Result, typename Make>
Result decide(Verdict verdict, Make make) {
    if (verdict == Verdict::Fail) {
        errno = fault().error;
        return static_cast<Result>(-1);
    }
    const Result result = make();
    if (verdict == Verdict::Hold) hold();
    return result;
}

// The bytes a read or write of `count` bytes on the faulty file may carry, or -1 when it fails.
ssize_t allowance(int fd, std::size_t count) {
    if (carried[fd] >= fault().after) return -1;
    return static_cast<ssize_t>(std::min<unsigned long long>(count, fault().after - carried[fd]));
}

// Tells the test which file the failing call was made on.
void report_failing_file(int fd) {
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    static const auto real_write = real<ssize_t (*)(int, const void*, std::size_t)>("write");
    static const auto real_close = real<int (*)(int)>("close");
    const char* report = std::getenv("FAIL_REPORT");
    if (report == nullptr) return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path);
    const int out = real_open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    if (length > 0) real_write(out, path, static_cast<std::size_t>(length));
    real_close(out);
}

template <typename Buffer>
ssize_t transfer(Call call, ssize_t (*real_call)(int, Buffer, std::size_t), int fd, Buffer buffer,
                 std::size_t count) {
    const bool faulty = on_file(fd);
    const Verdict verdict = judge(call, faulty);
    if (verdict == Verdict::Fail) report_failing_file(fd);
    if (verdict == Verdict::Short && count > 1) return real_call(fd, buffer, count - 1);
    if (!faulty || fault().call != call || !fault().by_bytes) {
        return decide<ssize_t>(verdict, [&] { return real_call(fd, buffer, count); });
    }
    const ssize_t allowed = allowance(fd, count);
    if (allowed < 0) {
        errno = fault().error;
        return -1;
    }
    const ssize_t done = real_call(fd, buffer, static_cast<std::size_t>(allowed));
    if (done > 0) carried[fd] += static_cast<unsigned long long>(done);
    return done;
}

int open_file(const char* real_name, const char* name, int flags, va_list arguments) {
    static const auto real_open = real<int (*)(const char*, int, ...)>(real_name);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
    return decide<int>(judge(Open, is_faulty_name(name)),
                       [&] { return real_open(name, flags, mode); });
}

int control(const char* real_name, int fd, int command, va_list arguments) {
    static const auto real_fcntl = real<int (*)(int, int, ...)>(real_name);
    // Every command this program gives takes an integer or nothing.
    const long argument = va_arg(arguments, long);
    return decide<int>(judge(Fcntl, on_file(fd)),
                       [&] { return real_fcntl(fd, command, argument); });
}

template <typename Offset>
Offset seek(Offset (*real_seek)(int, Offset, int), int fd, Offset offset, int whence) {
    return decide<Offset>(judge(Lseek, on_file(fd)), [&] { return real_seek(fd, offset, whence); });
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    static const auto real_read = real<ssize_t (*)(int, void*, std::size_t)>("read");
    return transfer(Read, real_read, fd, buffer, count);
}

namespace {

// A read of one file at `offset`, with the count it is allowed to carry.
template <typename ReadAt>
ssize_t read_at_offset(int fd, std::size_t count, off_t offset, ReadAt read_at) {
    slow_down();
    const bool faulty = on_file(fd);
    const Verdict verdict = judge(Read, faulty);
    if (verdict == Verdict::Short && count > 1) return read_at(count - 1);
    if (!faulty || fault().call != Read || !fault().by_bytes) {
        return decide<ssize_t>(verdict, [&] { return read_at(count); });
    }
    if (fault().hold != nullptr) {
        const ssize_t result = read_at(count);
        const auto start = static_cast<unsigned long long>(offset);
        if (start <= fault().after && fault().after - start < count) hold();
        return result;
    }
    const ssize_t allowed = allowance_at(offset, count);
    if (allowed < 0) {
        errno = fault().error;
        return -1;
    }
    return read_at(static_cast<std::size_t>(allowed));
}

}  // namespace

extern "C" ssize_t preadv2(int fd, const iovec* pieces, int count, off_t offset, int flags) {
    static const auto real_preadv2 =
        real<ssize_t (*)(int, const iovec*, int, off_t, int)>("preadv2");
    if (count != 1) return real_preadv2(fd, pieces, count, offset, flags);
    return read_at_offset(fd, pieces[0].iov_len, offset, [&](std::size_t allowed) {
        const iovec piece{pieces[0].iov_base, allowed};
        return real_preadv2(fd, &piece, 1, offset, flags);
    });
}

namespace {

// Counts a write to a terminal that has hung up: one the program should have known to leave.
// A terminal that hung up answers no terminal call, so it is known as a character device that
// reports a hangup.
void count_hung_up_write(int fd) {
    static const auto real_poll = real<int (*)(pollfd*, nfds_t, int)>("poll");
    static const auto real_fstat = real<int (*)(int, struct stat*)>("fstat");
    struct stat status {};
    if (fault().counts == nullptr || real_fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return;
    }
    pollfd look{.fd = fd, .events = 0, .revents = 0};
    if (real_poll(&look, 1, 0) > 0 && (look.revents & POLLHUP) != 0) {
        __atomic_add_fetch(&fault().counts[kHungUpWrites], 1, __ATOMIC_RELAXED);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
    static const auto real_write = real<ssize_t (*)(int, const void*, std::size_t)>("write");
    count_hung_up_write(fd);
    return transfer(Write, real_write, fd, buffer, count);
}

extern "C" int close(int fd) {
    static const auto real_close = real<int (*)(int)>("close");
    const bool faulty = on_file(fd);
    const bool fails = faulty && fault().call == Close && fault().by_bytes;
    const Verdict verdict = judge(Close, faulty);
    if (fd >= 0 && fd < kFiles) carried[fd] = 0;
    const int result = real_close(fd);
    if (!fails && verdict != Verdict::Fail) return result;
    // Closed all the same, as a close that reports a late write-back error, or one a signal
    // interrupted, has.
    errno = fault().error;
    return -1;
}

extern "C" int open(const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_file("open", name, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_file("open64", name, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int fstat(int fd, struct stat* status) {
    static const auto real_fstat = real<int (*)(int, struct stat*)>("fstat");
    static const char* const size_zero = std::getenv("SIZE_ZERO");
    const int result =
        decide<int>(judge(Fstat, on_file(fd)), [&] { return real_fstat(fd, status); });
    if (result == 0 && size_zero != nullptr && is_file(fd, size_zero)) status->st_size = 0;
    return result;
}

extern "C" int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = control("fcntl", fd, command, arguments);
    va_end(arguments);
    return result;
}

extern "C" int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = control("fcntl64", fd, command, arguments);
    va_end(arguments);
    return result;
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    static const auto real_lseek = real<off_t (*)(int, off_t, int)>("lseek");
    return seek(real_lseek, fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
    static const auto real_lseek = real<off64_t (*)(int, off64_t, int)>("lseek64");
    return seek(real_lseek, fd, offset, whence);
}

extern "C" int tcgetattr(int fd, termios* settings) {
    static const auto real_get = real<int (*)(int, termios*)>("tcgetattr");
    return decide<int>(judge(Tcgetattr, on_file(fd)), [&] { return real_get(fd, settings); });
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) {
    static const auto real_set = real<int (*)(int, int, const termios*)>("tcsetattr");
    return decide<int>(judge(Tcsetattr, on_file(fd)), [&] { return real_set(fd, when, settings); });
}

extern "C" int eventfd(unsigned int count, int flags) {
    static const auto real_eventfd = real<int (*)(unsigned int, int)>("eventfd");
    return decide<int>(judge(Eventfd, true), [&] { return real_eventfd(count, flags); });
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static const auto real_create =
        real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    // Its failure is its result, not errno.
    if (judge(ThreadStart, true) == Verdict::Fail) return fault().error;
    return real_create(thread, attributes, start, argument);
}

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout_ms) {
    static const auto real_poll = real<int (*)(pollfd*, nfds_t, int)>("poll");
    const bool faulty = count > 0 && on_file(descriptors[0].fd);
    return decide<int>(judge(Poll, faulty),
                       [&] { return real_poll(descriptors, count, timeout_ms); });
}
