// SPDX-License-Identifier: MIT
#pragma once
// One of the two files being compared, opened read-only. Only regular files and block devices
// count as opened; every other failure of a file operation is returned as a Failure that names
// the call that failed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fcompare/failure.hpp"

namespace fcompare {

// What one read gave: the bytes it carried, and when it stopped short of the count because a
// read failed, the error and the place of the call that asked for the bytes.
struct ReadResult {
    std::size_t count = 0;
    int error = 0;
    const void* place = nullptr;
    // Only from read_cached: the rest must come from the device.
    bool needs_device = false;
};

// The whole content of a file whose size cannot be trusted, read once.
using Content = std::vector<unsigned char>;

// Reads of an open file at offsets, without a shared read position, so that threads may read it
// side by side; or of the content read from it once, where it has been read whole. A copy learns
// for itself what the file cannot do; it never closes its descriptor: who made it on a
// descriptor of its own closes that.
class FileReader {
  public:
    explicit FileReader(int fd) : fd_(fd) {}
    FileReader(const FileReader& other);
    FileReader& operator=(const FileReader&) = delete;

    int fd() const { return fd_; }
    // Reads through `fd` from now on: another descriptor of the same file.
    void read_through(int fd) { fd_ = fd; }
    // From now on reads give `content`, the file's bytes read once.
    void keep(std::shared_ptr<const Content> content) { content_ = std::move(content); }

    // Reads `count` bytes at `offset`; fewer where the file ends or a read fails.
    [[gnu::noinline]] ReadResult read_at(unsigned char* buffer, std::size_t count,
                                         std::uint64_t offset) const;
    // As read_at, but only what the page cache holds: it stops short, with `needs_device`,
    // where a read would wait for the device. A file that cannot be asked so is read whole,
    // as a file in memory.
    [[gnu::noinline]] ReadResult read_cached(unsigned char* buffer, std::size_t count,
                                             std::uint64_t offset) const;
    // How far the system reads ahead as the file is read: its usual, or nothing but what
    // read_ahead asks for.
    void advise_read_ahead(bool usual) const;
    // Asks the system to read `count` bytes at `offset` into memory, without waiting for them.
    void read_ahead(std::uint64_t offset, std::size_t count) const;
    // Where the next stored data at or after `offset` begins: the bytes up to there lie in a
    // hole and read as zeros. `offset` itself where the file holds data there, ends there, or
    // cannot tell its holes.
    std::uint64_t data_from(std::uint64_t offset) const;

  private:
    // The read of both: `flags` for preadv2, `caller` the place a failure names.
    ReadResult read(unsigned char* buffer, std::size_t count, std::uint64_t offset, int flags,
                    const void* caller) const;
    ReadResult read_kept(unsigned char* buffer, std::size_t count, std::uint64_t offset) const;

    int fd_;
    std::shared_ptr<const Content> content_;
    // Set once the file has said it cannot tell its holes, so that it is not asked again.
    mutable std::atomic<bool> holes_unknown_ = false;
    // Off once the file has said that it cannot be read from the page cache alone.
    mutable std::atomic<bool> cache_answers_ = true;
};

struct Opened;

class InputFile {
  public:
    // The file of that name, or nothing when it cannot be opened or is no regular file or block
    // device. Opening neither blocks (a FIFO) nor makes a terminal the controlling one; a
    // FIFO is not even opened. Once opened, a failure to set it up is a failure.
    [[gnu::noinline]] static Opened open(const std::string& name);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // The size in bytes as the file has it now. Where the file's size cannot be trusted (a
    // file system that makes its sizes up, or a file that says 0), the file is read to its end
    // and from then on compared as read then.
    [[gnu::noinline]] Failure size(std::uint64_t& size);
    // True where both are the same file (or disk) under two names, opened as the same.
    bool same_file_as(const InputFile& other) const;
    // The device the file's bytes come from: its file system's, or the disk itself.
    std::uint64_t device() const { return block_device_ ? identity_.disk : identity_.device; }
    // Its reads, for the comparison.
    const FileReader& reader() const { return reader_; }
    [[gnu::noinline]] Failure close();

  private:
    // Where a file or a disk is, as it was opened.
    // Wide enough for Windows' too: a volume's serial number and a 64-bit file index.
    struct Identity {
        std::uint64_t device;
        std::uint64_t inode;
        std::uint64_t disk;  // for a block device, the disk it stands for; else 0
    };

    InputFile(int fd, bool block_device, Identity identity)
        : fd_(fd), block_device_(block_device), identity_(identity), reader_(fd) {}
    Failure read_whole(std::uint64_t& size, const void* caller);

    int fd_;
    bool block_device_;
    Identity identity_;
    FileReader reader_;
};

// What opening a name gave: the file, or nothing, and then `failure` when it opened but could
// not be set up.
struct Opened {
    std::optional<InputFile> file;
    Failure failure;
};

}  // namespace fcompare
