// SPDX-License-Identifier: MIT
#pragma once
// System calls as the terminal layer and the comparer make them: a call that a signal
// interrupted (EINTR) is simply made again, since a signal handled on the way, such as a stop
// and a continue, is no failure; a write goes on until every byte is out.

#include <cerrno>
#include <cstddef>

namespace console {

// Makes `call` again for as long as it fails with EINTR; returns its last result.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Writes all `size` bytes to `fd` over short writes and interruptions. On a non-blocking
// descriptor, gives up with EAGAIN once it has taken nothing for half a second. Returns 0, or
// the system's error code. Safe in a signal handler.
int write_whole(int fd, const char* bytes, std::size_t size);

}  // namespace console
