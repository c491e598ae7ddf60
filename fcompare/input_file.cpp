// SPDX-License-Identifier: MIT
#include "fcompare/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
    // Read once from start to end: the system may read ahead further. Only advice, so a
    // refusal changes nothing.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(fd, S_ISBLK(status.st_mode));
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      block_device_(other.block_device_),
      holes_unknown_(other.holes_unknown_.load()) {}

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

InputFile::ReadResult InputFile::read_at(unsigned char* buffer, std::size_t count,
                                         std::uint64_t offset) const {
    ReadResult result;
    while (result.count < count) {
        const ssize_t got = pread(fd_, buffer + result.count, count - result.count,
                                  static_cast<off_t>(offset + result.count));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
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
    const auto at = static_cast<off_t>(offset);
    const off_t data = lseek(fd_, at, SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data);
    if (errno == ENXIO) {
        // No data from here on: a hole up to the end, unless the file now ends before here.
        struct stat status {};
        if (fstat(fd_, &status) == 0) {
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
    if (::close(fd) != 0) end_with_runtime_error(errno, __builtin_return_address(0));
}

}  // namespace fcompare
