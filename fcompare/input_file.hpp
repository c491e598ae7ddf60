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
    // device. Opening neither blocks (a FIFO) nor makes a terminal the controlling one.
    static std::optional<InputFile> open(const std::string& name);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // The size in bytes; the read position stays where it was.
    [[gnu::noinline]] std::uint64_t size();
    // Reads `count` bytes, fewer only where the file ends.
    [[gnu::noinline]] std::size_t read(unsigned char* buffer, std::size_t count);
    [[gnu::noinline]] void close();

  private:
    InputFile(int fd, bool block_device) : fd_(fd), block_device_(block_device) {}

    int fd_;
    bool block_device_;
};

}  // namespace fcompare
