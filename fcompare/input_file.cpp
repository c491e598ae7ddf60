#include "fcompare/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/runtime_error.hpp"

namespace fcompare {

using console::end_with_runtime_error;

std::optional<InputFile> InputFile::open(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    const bool usable =
        fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
    // Non-blocking was only for the opening: reads of a file or a disk always wait for the data.
    if (!usable || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InputFile(fd, S_ISBLK(status.st_mode));
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), block_device_(other.block_device_) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t InputFile::size() {
    const void* caller = __builtin_return_address(0);
    if (!block_device_) {
        struct stat status {};
        if (fstat(fd_, &status) != 0) end_with_runtime_error(errno, caller);
        return static_cast<std::uint64_t>(status.st_size);
    }
    // A disk tells its size only by seeking to its end.
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    const off_t end = position < 0 ? -1 : lseek(fd_, 0, SEEK_END);
    if (end < 0 || lseek(fd_, position, SEEK_SET) < 0) end_with_runtime_error(errno, caller);
    return static_cast<std::uint64_t>(end);
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd_, buffer + done, count - done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            end_with_runtime_error(errno, __builtin_return_address(0));
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void InputFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) end_with_runtime_error(errno, __builtin_return_address(0));
}

}  // namespace fcompare
