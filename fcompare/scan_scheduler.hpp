// SPDX-License-Identifier: MIT
#pragma once
// The shared scheduler of the scan's worker threads and its caller.
//
// Threads. Workers (as many as ScanShape says, but no more than there are pieces, and at least
// one, whatever the pair's size, so that the caller never waits in a read while a key or a
// signal wants it) claim the next piece in offset order and compare it step by step in their
// own step buffers. Equal pieces at the caller's place the workers pass on themselves, in
// offset order; the caller is woken only for a piece with something to report, or at the end.
// Workers claim at most `ahead_per_thread` pieces each beyond the caller's place. A worker whose
// thread cannot be started leaves its pieces to the others; where none could be, the caller
// compares each piece itself when it asks for it, as one worker would.
//
// Order on the device. What the page cache holds, the workers read side by side. What must come
// from the device, the pieces read in offset order, one piece at a time (the turn): the system's
// read-ahead follows one reader straight through each file; reads at many places at once defeat
// it.
//
// Ending. The caller never waits for a worker's read: the stop leaves reads in flight behind,
// and each worker ends once its read returns. The scan reads through descriptors of its own,
// copies of the files' made at its start, so that the files may close while a read is in
// flight; each worker owns a share of the scheduler, so that it outlives the scan while a read
// is in flight, and its results are then dropped. The stop waits for the workers that are not
// comparing, which end at once, and closes the copies where none is left; else the last worker
// to end closes them.
//
// Every state below is guarded by the mutex and moves only as its table allows.
//
// A slot of the ring (piece k lies in slot k % window):
//
//   from       to         by                 when
//   Free       Comparing  a worker           it claims the next piece, within the window
//   Free       Compared   a worker           the next piece lies in a hole of both files
//   Comparing  Compared   its worker         it has compared the piece in the same round
//   Compared   Free       the caller         it releases the piece it reported
//   Compared   Free       a worker           the piece is equal and at the caller's place
//   any        Free       the caller         a restart drops every verdict
//
// The turn, the piece that may read from the device, passes every Compared piece in order.
//
// The caller:
//
//   from       to         by                 when
//   Busy       Waits      the caller         its next piece is not yet compared, or the end came
//   Waits      Busy       the caller         it looks again and its next piece is compared
//   Waits      Woken      a worker           what the caller waits for has come: it writes the
//                                            wake-up (the caller itself where the end came)
//   Woken      Woken      the caller         no worker started and its next piece is not yet
//   or Busy                                  compared: it writes the wake-up itself, to compare
//                                            that piece when it looks again
//   Woken      Busy       the caller         it looks again: it empties the wake-up, then moves
//              or Waits                      as from Waits
//   any        Stopped    the caller         it stops the scan; never left, the wake-up is gone
//
// How pieces are read, decided for each piece as a worker claims it:
//
//   from        to          by               when
//   InTurn      SideBySide  a worker         a piece read in its turn came wholly from memory
//   SideBySide  InTurn      a worker         a step the page cache cannot give whole
//   any         InTurn      the caller       a restart: as at the start, until the first piece
//                                            shows whether memory holds the files

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "fcompare/extent_walk.hpp"
#include "fcompare/failure.hpp"
#include "fcompare/input_file.hpp"
#include "fcompare/piece.hpp"
#include "fcompare/step_compare.hpp"

namespace fcompare {

enum class SlotState : std::uint8_t { Free, Comparing, Compared };
enum class CallerState : std::uint8_t { Busy, Waits, Woken, Stopped };
enum class Reading : std::uint8_t { SideBySide, InTurn };

class ScanScheduler : public std::enable_shared_from_this<ScanScheduler> {
  public:
    ScanScheduler(const InputFile& file1, const InputFile& file2, std::uint64_t length,
                  const ScanShape& shape);
    // Closes the scan's descriptors where nobody has.
    ~ScanScheduler();
    ScanScheduler(const ScanScheduler&) = delete;
    ScanScheduler& operator=(const ScanScheduler&) = delete;

    // Takes the caller's wake-up and starts as many workers as it can; the failure to make the
    // scan's own descriptors is returned.
    [[gnu::noinline]] Failure start(int wake);
    // Tells the workers to end and gives back the wake-up for the caller to close, or -1. The
    // failure to close the scan's descriptors, where it closes them, is returned.
    Failure stop(int& wake);

    // These serve the scan's caller, as PieceScan describes them.
    int wake_fd() const;
    // The caller's own step buffers serve where no worker could be started.
    const Piece* ready_piece(StepBuffers& own);
    void release();
    void restart_from(std::uint64_t offset);
    bool finished() const;
    std::uint64_t compared_bytes() const;

    const FileReader (&files() const)[2] { return files_; }
    const ScanShape& shape() const { return shape_; }

  private:
    struct Slot {
        Piece piece;
        SlotState state = SlotState::Free;
    };
    // What a worker's thread starts with: its share of the scheduler and its own step buffers,
    // made by the caller, so that nothing in the thread can fail before it works.
    struct StartedWorker {
        std::shared_ptr<ScanScheduler> scheduler;
        std::unique_ptr<StepBuffers> buffers;
    };
    // A piece a worker, or the caller alone, has claimed.
    struct Claim {
        std::uint64_t seq = 0;
        std::uint64_t round = 0;
        Piece piece;
        bool claimed = false;
        bool in_turn = false;
        bool finished_some = false;
    };

    bool can_claim() const;
    Slot& cut_next();
    void pass_turn();
    bool claim(std::uint64_t& seq, Piece& piece, bool& finished_some);
    bool take_turn(std::uint64_t seq, std::uint64_t round, bool device_needed);
    void pass_equal();
    void wake_caller();
    void read_ahead(const Piece& piece, std::uint64_t at, StepBuffers& buffers) const;
    bool compare(Piece& piece, std::uint64_t seq, std::uint64_t round, bool& in_turn,
                 StepBuffers& buffers, bool& from_device);
    void take(Claim& claim);
    void compare_claimed(Claim& claim, StepBuffers& buffers);
    void compare_alone(StepBuffers& buffers);
    void work(StepBuffers& buffers);
    void end_worker();
    bool start_worker();
    static void* run_worker(void* started);
    [[gnu::noinline]] void close_copies(Failure* failure);

    // The scan's own descriptors of both files once it has started, or -1. The files are read
    // through them from then on.
    int copies_[2] = {-1, -1};
    FileReader files_[2];
    const std::uint64_t length_;
    const ScanShape shape_;
    const unsigned workers_;
    const std::uint64_t window_;
    // Of piece k in slot k % window: how far its worker has compared it, step by step, so that
    // the progress shown moves within a piece on a slow device too.
    std::vector<std::atomic<std::uint64_t>> compared_;

    mutable std::mutex mutex_;
    std::condition_variable claimable_;
    std::condition_variable turn_passed_;
    std::condition_variable ended_;
    std::vector<Slot> ring_;
    ExtentWalk extents_[2];
    int wake_ = -1;
    CallerState caller_ = CallerState::Busy;
    unsigned started_ = 0;    // workers whose thread started; written by the caller alone
    unsigned running_ = 0;    // workers not yet ended
    unsigned comparing_ = 0;  // of them, those between a claim and its verdict
    // The copies are left to the last worker to end, where the stop found one comparing.
    bool copies_left_ = false;
    Reading reading_ = Reading::InTurn;
    // Counts the scan's rounds: every restart and the stop begin the next. A worker reads it
    // without the lock between its steps, so that it gives up a piece no longer wanted.
    std::atomic<std::uint64_t> round_ = 0;
    std::uint64_t next_offset_ = 0;
    std::uint64_t next_seq_ = 0;  // the number of the next piece cut
    std::uint64_t taken_ = 0;     // the piece the caller holds or waits for
    std::uint64_t turn_ = 0;      // the piece that may read from the device
    std::uint64_t released_ = 0;  // bytes before the piece `taken_`
};

}  // namespace fcompare
