// SPDX-License-Identifier: MIT
#include "fcompare/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/system_calls.hpp"
#include "fcompare/pseudo_file_system.hpp"

namespace fcompare {

using console::retry_interrupted;

namespace {

// lseek, made again when a signal interrupted it.
off_t seek(int fd, off_t offset, int whence) {
    return retry_interrupted([&] { return lseek(fd, offset, whence); });
}

bool is_file_or_disk(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

// Files whose size cannot be trusted are the kernel's and hold a few pages; one that grows past
// this is not read whole, as it would not fit.
constexpr std::size_t kMostReadWhole = std::size_t{256} << 20;
// The content is read in reads of this size, as the kernel makes it up a page at a time.
constexpr std::size_t kWholeRead = std::size_t{64} << 10;

}  // namespace

Opened InputFile::open(const std::string& name) {
    const void* caller = __builtin_return_address(0);
    // The type is known before the name is opened: opening a FIFO would release a writer
    // waiting on it, only for the program to close it again.
    struct stat status {};
    if (retry_interrupted([&] { return stat(name.c_str(), &status); }) != 0 ||
        !is_file_or_disk(status)) {
        return {};
    }
    const int fd = retry_interrupted(
        [&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return {};
    // What was opened is checked again: the name may have changed hands in between.
    if (retry_interrupted([&] { return fstat(fd, &status); }) != 0 || !is_file_or_disk(status)) {
        ::close(fd);
        return {};
    }
    // Non-blocking was only for the opening: reads of a file or a disk always wait for the data.
    const int flags = retry_interrupted([&] { return fcntl(fd, F_GETFL); });
    if (flags < 0 ||
        retry_interrupted([&] { return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) != 0) {
        const int error = errno;
        ::close(fd);
        return {.file = std::nullopt, .failure = {error, caller}};
    }
    // Read once from start to end: the system may read ahead further. Only advice, so a
    // refusal changes nothing.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const bool disk = S_ISBLK(status.st_mode);
    const Identity identity{status.st_dev, status.st_ino, disk ? status.st_rdev : 0};
    return {.file = InputFile(fd, disk, identity), .failure = {}};
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Failure InputFile::size(std::uint64_t& size) {
    const void* caller = __builtin_return_address(0);
    if (!block_device_) {
        struct stat status {};
        if (retry_interrupted([&] { return fstat(fd_, &status); }) != 0) return {errno, caller};
        size = static_cast<std::uint64_t>(status.st_size);
        if (sizes_made_up(fd_)) return read_whole(size, caller);
        if (size != 0) return {};
        // A size of 0 is believed only once a read finds nothing either (a file system in user
        // space may say 0 of a file with content).
        unsigned char first = 0;
        const ReadResult probe = reader_.read_at(&first, 1, 0);
        if (probe.error != 0) return {probe.error, probe.place};
        return probe.count == 0 ? Failure{} : read_whole(size, caller);
    }
    // A disk tells its size only by seeking to its end.
    const off_t position = seek(fd_, 0, SEEK_CUR);
    const off_t end = position < 0 ? -1 : seek(fd_, 0, SEEK_END);
    if (end < 0 || seek(fd_, position, SEEK_SET) < 0) return {errno, caller};
    size = static_cast<std::uint64_t>(end);
    return {};
}

// Reads the file to its end, into memory, and keeps that as what the file holds.
Failure InputFile::read_whole(std::uint64_t& size, const void* caller) {
    auto content = std::make_shared<Content>();
    for (;;) {
        const std::size_t had = content->size();
        if (had >= kMostReadWhole) return {EFBIG, caller};
        content->resize(had + kWholeRead);
        const ReadResult read = reader_.read_at(content->data() + had, kWholeRead, had);
        content->resize(had + read.count);
        if (read.error != 0) return {read.error, read.place};
        if (read.count < kWholeRead) break;
    }
    size = content->size();
    reader_.keep(std::move(content));
    return {};
}

ReadResult FileReader::read_cached(unsigned char* buffer, std::size_t count,
                                   std::uint64_t offset) const {
    const int flags = cache_answers_.load(std::memory_order_relaxed) ? RWF_NOWAIT : 0;
    return read(buffer, count, offset, flags, __builtin_return_address(0));
}

ReadResult FileReader::read_kept(unsigned char* buffer, std::size_t count,
                                 std::uint64_t offset) const {
    ReadResult result;
    if (offset < content_->size()) {
        result.count =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, content_->size() - offset));
        std::memcpy(buffer, content_->data() + offset, result.count);
    }
    return result;
}

ReadResult FileReader::read(unsigned char* buffer, std::size_t count, std::uint64_t offset,
                            int flags, const void* caller) const {
    if (content_) return read_kept(buffer, count, offset);
    ReadResult result;
    while (result.count < count) {
        iovec rest{buffer + result.count, count - result.count};
        const ssize_t got =
            preadv2(fd_, &rest, 1, static_cast<off_t>(offset + result.count), flags);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (flags != 0 && errno == EAGAIN) {
                result.needs_device = true;
                break;
            }
            if (flags != 0 && errno == EOPNOTSUPP) {
                // A file that cannot tell, such as one in memory anyway: read as it comes, and
                // not asked again.
                cache_answers_.store(false, std::memory_order_relaxed);
                flags = 0;
                continue;
            }
            result.error = errno;
            result.place = caller;
            break;
        }
        result.count += static_cast<std::size_t>(got);
    }
    return result;
}

void FileReader::advise_read_ahead(bool usual) const {
    // Only advice, so a refusal changes nothing.
    if (!content_) posix_fadvise(fd_, 0, 0, usual ? POSIX_FADV_NORMAL : POSIX_FADV_RANDOM);
}

void FileReader::read_ahead(std::uint64_t offset, std::size_t count) const {
    if (!content_) {
        posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(count),
                      POSIX_FADV_WILLNEED);
    }
}

std::uint64_t FileReader::data_from(std::uint64_t offset) const {
    if (content_ || holes_unknown_.load(std::memory_order_relaxed)) return offset;
    const off_t data = seek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data);
    if (errno == ENXIO) {
        // No data from here on: a hole up to the end, unless the file now ends before here.
        // The end is asked by a seek too, whose position no read uses.
        const off_t end = seek(fd_, 0, SEEK_END);
        if (end >= 0) return std::max(offset, static_cast<std::uint64_t>(end));
    } else {
        // A file that cannot tell its holes is read whole.
        holes_unknown_.store(true, std::memory_order_relaxed);
    }
    return offset;
}

Failure InputFile::close() {
    const int fd = std::exchange(fd_, -1);
    // Interrupted, a close on Linux has still let the descriptor go: nothing to make again.
    if (::close(fd) != 0 && errno != EINTR) return {errno, __builtin_return_address(0)};
    return {};
}

}  // namespace fcompare
