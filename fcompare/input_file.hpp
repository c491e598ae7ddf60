// SPDX-License-Identifier: MIT
#pragma once
// One of the two files being compared, opened read-only. Only regular files and block devices
// count as opened; every other failure of a file operation ends the program with the error line,
// naming the call that failed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fcompare {

class InputFile {
  public:
    // The file of that name, or nothing when it cannot be opened or is no regular file or block
    // device. Opening neither blocks (a FIFO) nor makes a terminal the controlling one; a
    // FIFO is not even opened. Once opened, a failure to set it up is an error line.
    [[gnu::noinline]] static std::optional<InputFile> open(const std::string& name);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // The size in bytes; the read position stays where it was.
    [[gnu::noinline]] std::uint64_t size();
    // Reads `count` bytes, fewer where the file ends or a read fails. A failure is kept for
    // end_if_read_failed, so that the bytes read before it can still be compared.
    [[gnu::noinline]] std::size_t read(unsigned char* buffer, std::size_t count);
    // Ends the program with the error line of the read that failed, if one did.
    void end_if_read_failed() const;
    // Where the next stored data at or after the read position `offset` begins: the bytes up to
    // there lie in a hole and read as zeros. `offset` itself where the file holds data there,
    // ends there, or cannot tell its holes. The read position stays at `offset`.
    [[gnu::noinline]] std::uint64_t data_from(std::uint64_t offset);
    // Moves the read position to `offset`.
    [[gnu::noinline]] void skip_to(std::uint64_t offset);
    [[gnu::noinline]] void close();

  private:
    InputFile(int fd, bool block_device) : fd_(fd), block_device_(block_device) {}

    int fd_;
    bool block_device_;
    int read_error_ = 0;
    const void* read_error_place_ = nullptr;
    // The stretch of stored data found last, so that a file without holes is asked only once.
    std::uint64_t data_start_ = 0;
    std::uint64_t data_end_ = 0;
};

}  // namespace fcompare
