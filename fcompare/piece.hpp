// SPDX-License-Identifier: MIT
#pragma once
// A piece: the unit of the scan that one worker claims and compares, at most `piece` bytes of
// both files at the same offset, and the shape that sizes pieces, steps and workers.

#include <cstddef>
#include <cstdint>

#include "fcompare/input_file.hpp"

namespace fcompare {

// A piece of the comparison as the caller takes it.
struct Piece {
    std::uint64_t offset = 0;  // of its first byte in both files
    std::uint64_t end = 0;     // past its last byte
    // Where a file lies in a hole throughout the piece: zeros, which are not read.
    bool hole1 = false;
    bool hole2 = false;
    // Both files are equal up to here: `end` for a piece equal throughout, `offset` for one
    // nobody has compared yet. From here the caller reads the piece again for its differences.
    std::uint64_t equal_to = 0;
    // Where a file gave out within the piece, else `end`; then `gave_out` is the failed read of
    // the file that gave out first, or error 0 where that file simply ended early.
    std::uint64_t gave_out_at = 0;
    ReadResult gave_out;
};

enum class SystemReadAhead : std::uint8_t { Doubled, Usual, Off };

struct ScanShape {
    std::size_t piece = std::size_t{1} << 20;
    // Reads within a piece: small enough that memcmp finds both steps still in the cache.
    std::size_t step = std::size_t{128} << 10;
    unsigned threads = default_threads();
    unsigned ahead_per_thread = 4;
    // What the system reads ahead: twice its usual (the files are read once, straight through),
    // its usual, or nothing; then each step asks for `own_read_ahead` bytes of both files
    // beyond it itself, so that what is read ahead fits the memory at hand.
    SystemReadAhead system_read_ahead = SystemReadAhead::Doubled;
    std::size_t own_read_ahead = 0;

    // Returns as many as the processors this program may run on, at most 8 (beyond that memory
    // bandwidth, not the threads, bounds the scan), and one on one processor.
    static unsigned default_threads();
};

}  // namespace fcompare
