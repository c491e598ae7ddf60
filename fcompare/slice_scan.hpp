// SPDX-License-Identifier: MIT
#pragma once
// The parallel scan of the two files: worker threads read slices of both files side by side and
// find each slice's first difference, while the caller takes the slices strictly in offset
// order. What must come from the device, though, each file gives in offset order, one slice
// after the other. Memory stays bounded and the workers never run more than a few slices ahead
// of the slice the caller holds, however long the caller keeps it.

#include <atomic>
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
        unsigned char* bytes1;
        unsigned char* bytes2;
        ScannedSlice slice;
        std::uint64_t index = 0;
        bool ready = false;
        // Per file: the slice in this slot has done its reads of it, and the turn has not yet
        // passed it. Guarded by mutex_.
        bool read[2] = {false, false};
    };

    void work();
    void scan(std::uint64_t index, Slot& slot);
    // Reads the rest of the slice from `at` from each file in its turn; leaves it unscanned
    // when the scan stops meanwhile.
    void read_in_turn(std::uint64_t index, Slot& slot, std::size_t at);
    // False when the scan is stopping instead.
    bool wait_for_turn(int file, std::uint64_t index);
    // The slice has done its reads of `file`: the turn passes on over every slice done with it.
    void done_reading(int file, std::uint64_t index);
    void drain_wake() const;

    const InputFile& file1_;
    const InputFile& file2_;
    const std::uint64_t length_;
    const ScanShape shape_;
    const std::uint64_t slice_count_;
    const std::size_t slot_count_;
    const std::size_t slot_bytes_;  // of each file's part of a slot
    // Every slot's bytes in one block.
    PageBuffer memory_;
    const int wake_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable slot_freed_;
    // What must come from the device, each file gives in offset order: slice k reads it only
    // when every slice before it has done its reads of that file. The system's read-ahead
    // follows one reader straight through a file; reads at many places at once defeat it.
    std::condition_variable turn_passed_;
    std::uint64_t turn_[2] = {0, 0};  // guarded by mutex_
    // The last slice read in turn needed the device: the others wait for their turn too.
    // So at the start, until the first slice has shown whether memory holds the files.
    std::atomic<bool> from_device_ = true;
    std::uint64_t next_to_claim_ = 0;  // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
    std::uint64_t released_ = 0;       // written by the caller's thread only, under mutex_

    std::vector<std::jthread> workers_;
};

}  // namespace fcompare
