// SPDX-License-Identifier: MIT
#pragma once
// One file's holes and data, found as the scan reaches them, so that a piece never spans a
// border between the two and a piece in holes of both files is never read.
//
// The walk asks only SEEK_DATA, and only past the extent it knows: once per hole, and every
// 16 MiB of data. It never asks SEEK_HOLE, because that walks a file in memory page by page
// (25 ms per GiB on tmpfs); so data is taken to last for a stretch, and a hole that begins
// within the stretch is read as zeros.

#include <cstdint>

#include "fcompare/input_file.hpp"

namespace fcompare {

// What one file holds from an offset on: a hole or data, up to `end`.
struct Extent {
    bool hole = false;
    std::uint64_t end = 0;
};

class ExtentWalk {
  public:
    // Returns the extent at `offset`, asking the file only where it lies outside the known one.
    Extent at(const FileReader& file, std::uint64_t offset);
    // Forgets the known extent, so that the next question asks the file again.
    void forget() { from_ = known_.end = 0; }

  private:
    std::uint64_t from_ = 0;
    Extent known_;
};

}  // namespace fcompare
