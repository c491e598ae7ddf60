// SPDX-License-Identifier: MIT
#pragma once
// The scan of the two files, in pieces that the caller takes strictly in offset order.
//
// Pieces. The range is cut where either file's data begins or ends (ExtentWalk) and into pieces
// of at most `piece` bytes. A piece where both files lie in a hole is equal, whatever its size,
// and is never read; where one file lies in a hole, the other's data is compared against zeros.
// Workers compare the pieces ahead of the caller (ScanScheduler); the caller reads a piece
// again, with the same step read, only from where its equal part ends.
//
// Ending. Nothing here ends the program: a failure to start is returned, as a read's failure
// is.
//
// Restart. After a key wait that blocked, the files may have changed: restart_from forgets every
// verdict and extent from there on, and the scan goes on as if it had begun there.

#include <cstdint>
#include <memory>

#include "fcompare/failure.hpp"
#include "fcompare/input_file.hpp"
#include "fcompare/piece.hpp"
#include "fcompare/step_compare.hpp"

namespace fcompare {

class ScanScheduler;

class PieceScan {
  public:
    // Prepares the scan of the first `length` bytes of both files; start() starts it.
    PieceScan(const InputFile& file1, const InputFile& file2, std::uint64_t length,
              ScanShape shape = {});
    // Stops the scan where stop() has not.
    ~PieceScan();
    PieceScan(const PieceScan&) = delete;
    PieceScan& operator=(const PieceScan&) = delete;

    // Makes the caller's wake-up and the scan's own descriptors, and starts as many workers as
    // it can; a failure to make the wake-up or a descriptor is returned.
    Failure start();
    // Stops the workers without waiting for their reads in flight, and lets the wake-up and,
    // where no worker is left in a read, the scan's descriptors go: the failure of a close, if
    // any, named by the place that calls this.
    [[gnu::noinline]] Failure stop();

    // Returns the wake-up, readable once what ready_piece last found missing has come: a piece
    // to report, or the end; at once where the end had come already.
    int wake_fd() const;
    // Returns the next piece in offset order once it is compared, else null; where no worker
    // could be started, it compares it first. It stays valid and the same until release or
    // restart_from.
    const Piece* ready_piece();
    // Lets go of the piece ready_piece gave, so that the next one follows.
    void release();
    // Reads one step of `piece` at `offset` (below its `gave_out_at`) into the caller's own
    // buffers; valid until the next call.
    const Step& read_step(const Piece& piece, std::uint64_t offset);
    // Drops the piece held and every verdict after it: the scan goes on from `offset`, reading
    // the files, and looking for their holes, again.
    void restart_from(std::uint64_t offset);
    // Tells whether every piece has been released.
    bool finished() const;
    // Counts the bytes compared from the start on without a gap: those before the next piece,
    // and of that piece as far as its worker's steps have come.
    std::uint64_t compared_bytes() const;

  private:
    std::shared_ptr<ScanScheduler> scheduler_;
    StepBuffers buffers_;  // the caller's
    Step step_;
};

}  // namespace fcompare
