// SPDX-License-Identifier: MIT
#pragma once
// The scan of the two files, in pieces that the caller takes strictly in offset order.
//
// Pieces. The range is cut where either file's data begins or ends (SEEK_DATA, asked as the
// scan reaches the end of what is known: once per hole, and every 16 MiB of data) and into
// slices of at most `slice` bytes. A piece where both files lie in a hole is equal, whatever
// its size, and is never read; where one file lies in a hole, the other's data is compared
// against zeros.
//
// Threads. Workers (as many as ScanShape says, but no more than there are slices, and at least
// one, whatever the pair's size, so that the caller never waits in a read while a key or a
// signal wants it) claim the next piece from a
// counter and compare it step by step in their own two step-sized buffers, which
// stay in the processor's cache: of a piece they keep only where its first difference lies, or
// where a file gave out. Equal pieces at the caller's place the workers pass on themselves, in
// offset order; the caller is woken only for a piece with something to report, or at the end,
// and reads again, with the same step read, only what follows its equal part. Workers claim at most
// `ahead_per_thread` pieces each beyond the caller's place.
//
// Ending. The caller never waits for a worker's read: the scan's end leaves reads in flight
// behind, and each worker ends once its read returns. Nothing here ends the program: a failure
// to start is returned, as a read's failure is. What workers use is theirs, shared with
// the scan, so that it outlives both; their results are then dropped.
//
// Order on the device. What the page cache holds, the workers read side by side. What must come
// from the device, the pieces read in offset order, one piece at a time (the turn): the system's
// read-ahead follows one reader straight through each file; reads at many places at once defeat
// it.
//
// Restart. After a key wait that blocked, the files may have changed: restart_from forgets every
// verdict and extent from there on, and the scan goes on as if it had begun there.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fcompare/failure.hpp"
#include "fcompare/input_file.hpp"

namespace fcompare {

// A piece of the comparison as the caller takes it.
struct ScannedSlice {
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

// The next differing byte of the step at or after index `from`, or its `count`.
std::size_t next_difference(const Step& step, std::size_t from);

struct ScanShape {
    std::size_t slice = std::size_t{1} << 20;
    // Reads within a piece: small enough that memcmp finds both pieces still in the cache.
    std::size_t step = std::size_t{128} << 10;
    unsigned threads = default_threads();
    unsigned ahead_per_thread = 4;

    // As many as the processors this program may run on, at most 8 (beyond that memory
    // bandwidth, not the threads, bounds the scan), and one on one processor.
    static unsigned default_threads();
};

class SliceScan {
  public:
    // The scan of the first `length` bytes of both files, not yet started.
    SliceScan(const InputFile& file1, const InputFile& file2, std::uint64_t length,
              ScanShape shape = {});
    // Stops, unless stop() has.
    ~SliceScan();
    SliceScan(const SliceScan&) = delete;
    SliceScan& operator=(const SliceScan&) = delete;

    // Makes the caller's wake-up and starts the workers; a failure to make either is returned,
    // and the workers already started end with stop().
    Failure start();
    // Stops the workers without waiting for their reads in flight, and lets the wake-up go:
    // the failure of its close, if any, named by the place that calls this.
    [[gnu::noinline]] Failure stop();

    // Readable once what ready_slice last found missing has come: a piece to report, or the
    // end; at once where the end had come already.
    int wake_fd() const;
    // The next piece in offset order once it is compared, else null. It stays valid and the
    // same until release or restart_from.
    const ScannedSlice* ready_slice();
    // Done with the piece ready_slice gave: the next one follows.
    void release();
    // Reads one step of `slice` at `offset` (below its `gave_out_at`) into the caller's own
    // buffers; valid until the next call.
    const Step& read_step(const ScannedSlice& slice, std::uint64_t offset);
    // Drops the piece held and every verdict after it: the scan goes on from `offset`, reading
    // the files, and looking for their holes, again.
    void restart_from(std::uint64_t offset);
    // Every piece has been released.
    bool finished() const;
    // Bytes compared from the start on without a gap: those before the next piece, and of
    // that piece as far as its worker's steps have come.
    std::uint64_t compared_bytes() const;

  private:
    struct Shared;
    class StepBuffers;

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<StepBuffers> buffers_;  // the caller's
    Step step_;
};

}  // namespace fcompare
