// SPDX-License-Identifier: MIT
#include "fcompare/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "console/runtime_error.hpp"
#include "console/system_calls.hpp"

namespace fcompare {

using console::end_with_runtime_error;
using console::retry_interrupted;

namespace {

// lseek, made again when a signal interrupted it.
off_t seek(int fd, off_t offset, int whence) {
    return retry_interrupted([&] { return lseek(fd, offset, whence); });
}

bool is_file_or_disk(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

}  // namespace

std::optional<InputFile> InputFile::open(const std::string& name) {
    const void* caller = __builtin_return_address(0);
    // The type is known before the name is opened: opening a FIFO would release a writer
    // waiting on it, only for the program to close it again.
    struct stat status {};
    if (retry_interrupted([&] { return stat(name.c_str(), &status); }) != 0 ||
        !is_file_or_disk(status)) {
        return std::nullopt;
    }
    const int fd = retry_interrupted(
        [&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return std::nullopt;
    // What was opened is checked again: the name may have changed hands in between.
    if (retry_interrupted([&] { return fstat(fd, &status); }) != 0 || !is_file_or_disk(status)) {
        ::close(fd);
        return std::nullopt;
    }
    // Non-blocking was only for the opening: reads of a file or a disk always wait for the data.
    const int flags = retry_interrupted([&] { return fcntl(fd, F_GETFL); });
    if (flags < 0 ||
        retry_interrupted([&] { return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) != 0) {
        const int error = errno;
        ::close(fd);
        end_with_runtime_error(error, caller);
    }
    // Read once from start to end: the system may read ahead further. Only advice, so a
    // refusal changes nothing.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(fd, S_ISBLK(status.st_mode));
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      block_device_(other.block_device_),
      holes_unknown_(other.holes_unknown_.load()),
      cached_first_(other.cached_first_.load()) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t InputFile::size() {
    const void* caller = __builtin_return_address(0);
    if (!block_device_) {
        struct stat status {};
        if (retry_interrupted([&] { return fstat(fd_, &status); }) != 0) {
            end_with_runtime_error(errno, caller);
        }
        return static_cast<std::uint64_t>(status.st_size);
    }
    // A disk tells its size only by seeking to its end.
    const off_t position = seek(fd_, 0, SEEK_CUR);
    const off_t end = position < 0 ? -1 : seek(fd_, 0, SEEK_END);
    if (end < 0 || seek(fd_, position, SEEK_SET) < 0) end_with_runtime_error(errno, caller);
    return static_cast<std::uint64_t>(end);
}

InputFile::ReadResult InputFile::read_at(unsigned char* buffer, std::size_t count,
                                         std::uint64_t offset) const {
    ReadResult result;
    // What the page cache holds, the threads copy side by side. What must come from the device
    // is read by one thread at a time: a device read out of order at many places at once,
    // which the system's read-ahead cannot follow, is slower than one read straight through.
    bool from_memory = cached_first_.load(std::memory_order_relaxed);
    std::unique_lock device(device_reads_, std::defer_lock);
    while (result.count < count) {
        iovec rest{buffer + result.count, count - result.count};
        const auto at = static_cast<off_t>(offset + result.count);
        const ssize_t got = from_memory ? preadv2(fd_, &rest, 1, at, RWF_NOWAIT)
                                        : pread(fd_, rest.iov_base, rest.iov_len, at);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (from_memory && (errno == EAGAIN || errno == EOPNOTSUPP)) {
                // Not in memory yet; or a file that cannot tell, such as one in memory anyway.
                if (errno == EOPNOTSUPP) cached_first_.store(false, std::memory_order_relaxed);
                from_memory = false;
                if (errno == EAGAIN) device.lock();
                continue;
            }
            result.error = errno;
            result.place = __builtin_return_address(0);
            break;
        }
        result.count += static_cast<std::size_t>(got);
    }
    return result;
}

std::uint64_t InputFile::data_from(std::uint64_t offset) const {
    // Only SEEK_DATA: where data lies at the offset it answers at once, while SEEK_HOLE walks
    // every cached page of a file in memory (tmpfs) to the hole at its end.
    if (holes_unknown_.load(std::memory_order_relaxed)) return offset;
    const off_t data = seek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data);
    if (errno == ENXIO) {
        // No data from here on: a hole up to the end, unless the file now ends before here.
        struct stat status {};
        if (retry_interrupted([&] { return fstat(fd_, &status); }) == 0) {
            return std::max(offset, static_cast<std::uint64_t>(status.st_size));
        }
    } else {
        // A file that cannot tell its holes is read whole.
        holes_unknown_.store(true, std::memory_order_relaxed);
    }
    return offset;
}

void InputFile::close() {
    const int fd = std::exchange(fd_, -1);
    // Interrupted, a close on Linux has still let the descriptor go: nothing to make again.
    if (::close(fd) != 0 && errno != EINTR) {
        end_with_runtime_error(errno, __builtin_return_address(0));
    }
}

}  // namespace fcompare
