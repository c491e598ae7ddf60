// SPDX-License-Identifier: MIT
// Test-only: loaded into the game with LD_PRELOAD by the start-up fault tests, never linked into
// it. Makes one of the calls a Wayland connection reads and writes with fail, as a broken
// connection would, steered by the environment:
//   FAIL_CALL   connect, sendmsg or recvmsg
//   FAIL_AT     the call that fails, counted from 1; the calls after it go through
//   FAIL_ERRNO  the error code (default ECONNRESET)
// Only calls on Unix sockets count, which is what the display is.

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsUnixSocket(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// Whether this call of the kind `name` is the one to fail; counts it.
bool Fails(const char* name) {
    static const char* call = std::getenv("FAIL_CALL");
    static const long at = std::getenv("FAIL_AT") ? std::atol(std::getenv("FAIL_AT")) : 0;
    static long made = 0;
    if (call == nullptr || std::strcmp(call, name) != 0) return false;
    if (++made != at) return false;
    const char* code = std::getenv("FAIL_ERRNO");
    errno = code != nullptr ? std::atoi(code) : ECONNRESET;
    return true;
}

}  // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length) {
    static const auto real = Real<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (address->sa_family == AF_UNIX && Fails("connect")) return -1;
    return real(fd, address, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto real = Real<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    if (IsUnixSocket(fd) && Fails("sendmsg")) return -1;
    return real(fd, message, flags);
}

ssize_t recvmsg(int fd, msghdr* message, int flags) {
    static const auto real = Real<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    if (IsUnixSocket(fd) && Fails("recvmsg")) return -1;
    return real(fd, message, flags);
}

}  // extern "C"
