// SPDX-License-Identifier: MIT
// What the files are on both systems alike: a descriptor (a handle on Windows) handed on by a
// move, shared by the copies of a reader, one file told from another, and the plain read at an
// offset.
#include <utility>

#include "fcompare/input_file.hpp"

namespace fcompare {

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      block_device_(other.block_device_),
      identity_(other.identity_),
      reader_(other.reader_) {}

FileReader::FileReader(const FileReader& other)
    : fd_(other.fd_),
      content_(other.content_),
      holes_unknown_(other.holes_unknown_.load()),
      cache_answers_(other.cache_answers_.load()) {}

bool InputFile::same_file_as(const InputFile& other) const {
    if (block_device_ && other.block_device_) return identity_.disk == other.identity_.disk;
    return identity_.device == other.identity_.device && identity_.inode == other.identity_.inode;
}

ReadResult FileReader::read_at(unsigned char* buffer, std::size_t count,
                               std::uint64_t offset) const {
    return read(buffer, count, offset, 0, __builtin_return_address(0));
}

}  // namespace fcompare
