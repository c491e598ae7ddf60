// SPDX-License-Identifier: MIT
#pragma once
// The one read of the scan, for workers and caller alike: it reads a step of both files at an
// offset into two step-sized buffers that a thread reuses, so that they stay in the
// processor's cache, compares them, and keeps only where their first difference lies, or
// where a file gave out.

#include <cstddef>
#include <cstdint>

#include "fcompare/input_file.hpp"
#include "fcompare/page_buffer.hpp"

namespace fcompare {

// What one read of a step of both files gave.
struct Step {
    std::uint64_t offset = 0;
    std::size_t wanted = 0;
    // Bytes both files gave: fewer than `wanted` when one gave out, and then `gave_out` says how.
    std::size_t count = 0;
    std::size_t first_difference = 0;  // index of the first differing byte, or `count`
    const unsigned char* bytes1 = nullptr;
    const unsigned char* bytes2 = nullptr;
    ReadResult gave_out;
    // Part of it came from the device rather than the page cache.
    bool from_device = false;
    // Only from a read of memory alone: the page cache could not give it, and nothing is taken.
    bool needs_device = false;
};

// Returns the next differing byte of the step at or after index `from`, or its `count`.
std::size_t next_difference(const Step& step, std::size_t from);

// Holds the two buffers a thread reads its steps into, and gives zeros for a file in a hole.
class StepBuffers {
  public:
    explicit StepBuffers(std::size_t step);

    unsigned char* for_reading(int file) {
        zeroed_[file] = 0;
        return memory_.data() + file * part_;
    }
    // Clears the buffer once for as long as nothing is read into it.
    const unsigned char* zeros(int file, std::size_t count);
    // How far the thread has asked the system to read ahead, where it asks itself.
    std::uint64_t& asked_up_to() { return asked_up_to_; }

  private:
    std::size_t part_;
    PageBuffer memory_;
    std::size_t zeroed_[2];
    std::uint64_t asked_up_to_ = 0;
};

// Reads `count` bytes of both files at `offset` and compares them; a file in a hole (`hole1`,
// `hole2`) gives zeros. Where `memory_only`, a step that the page cache cannot give whole is
// left untaken.
Step compare_step(const FileReader (&files)[2], bool hole1, bool hole2, StepBuffers& buffers,
                  std::uint64_t offset, std::size_t count, bool memory_only);

}  // namespace fcompare
