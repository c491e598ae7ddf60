// SPDX-License-Identifier: MIT
#include "console/system_calls.hpp"

#include <poll.h>
#include <unistd.h>

namespace console {
namespace {

// How long a write to a descriptor made non-blocking waits for a terminal that takes nothing.
constexpr int kStalledWriteMs = 500;

// Whether `fd` takes bytes again within the time a stalled write waits.
bool writable_again(int fd) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    for (;;) {
        const int count = poll(&ready, 1, kStalledWriteMs);
        if (count >= 0) return count > 0;
        if (errno != EINTR) return false;
    }
}

}  // namespace

int write_whole(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && writable_again(fd)) continue;
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace console
