// SPDX-License-Identifier: MIT
#pragma once
// The parallel scan of the two files: worker threads read slices of both files side by side and
// find each slice's first difference, while the caller takes the slices strictly in offset
// order. Memory stays bounded and the workers never run more than a few slices ahead of the
// slice the caller holds, however long the caller keeps it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "fcompare/input_file.hpp"
#include "fcompare/page_buffer.hpp"

namespace fcompare {

// One slice as both files gave it.
struct ScannedSlice {
    std::uint64_t offset = 0;  // of its first byte in both files
    std::size_t wanted = 0;    // its length within the comparison
    // Bytes both files gave; fewer than `wanted` when one gave out. Below it the bytes are valid
    // (where `bytes1` and `bytes2` are null, the slice lies in a hole of both: all zeros).
    std::size_t compared = 0;
    std::size_t first_difference = 0;  // index of the first differing byte, or `compared`
    const unsigned char* bytes1 = nullptr;
    const unsigned char* bytes2 = nullptr;
    // When `compared` < `wanted`: the failed read of the file that gave out first, or 0 where
    // that file simply ended early.
    InputFile::ReadResult gave_out;
};

// The next differing byte at or after index `from` below `end`, or `end`.
std::size_t next_difference(const ScannedSlice& slice, std::size_t from, std::size_t end);

struct ScanShape {
    std::size_t slice = std::size_t{1} << 20;
    // Reads within a slice: small enough that memcmp finds both pieces still in the cache.
    std::size_t step = std::size_t{128} << 10;
    unsigned threads = default_threads();
    // Slices read ahead per thread.
    unsigned slots_per_thread = 2;

    // As many as the processors this program may run on, at most 8: beyond that memory
    // bandwidth, not the threads, bounds the scan.
    static unsigned default_threads();
};

class SliceScan {
  public:
    // Starts scanning the first `length` bytes of both files.
    SliceScan(const InputFile& file1, const InputFile& file2, std::uint64_t length,
              ScanShape shape = {});
    // Waits for the workers to end.
    [[gnu::noinline]] ~SliceScan();
    SliceScan(const SliceScan&) = delete;
    SliceScan& operator=(const SliceScan&) = delete;

    // Readable whenever a slice has been scanned since the last call of ready_slice.
    int wake_fd() const { return wake_; }
    // The next slice in offset order once it is scanned, else null; without workers it is
    // scanned here and now. It stays valid and the same until release.
    const ScannedSlice* ready_slice();
    // Done with the slice ready_slice gave: the next one follows.
    void release();
    // Every slice has been released.
    bool finished() const { return released_ == slice_count_; }
    // Bytes of the slices released so far.
    std::uint64_t released_bytes() const;

  private:
    struct Slot {
        PageBuffer bytes1;
        PageBuffer bytes2;
        ScannedSlice slice;
        std::uint64_t index = 0;
        bool ready = false;
    };

    void work();
    void scan(std::uint64_t index, Slot& slot) const;
    void drain_wake() const;

    const InputFile& file1_;
    const InputFile& file2_;
    const std::uint64_t length_;
    const ScanShape shape_;
    const std::uint64_t slice_count_;
    const int wake_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable slot_freed_;
    std::uint64_t next_to_claim_ = 0;  // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
    std::uint64_t released_ = 0;       // written by the caller's thread only, under mutex_

    std::vector<std::jthread> workers_;
};

}  // namespace fcompare
