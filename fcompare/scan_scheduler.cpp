// SPDX-License-Identifier: MIT
#include "fcompare/scan_scheduler.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "fcompare/scan_system.hpp"

namespace fcompare {
namespace {

// Returns as many workers as the shape says, but no more than there are pieces to claim (at
// least one): a pair of one piece starts one thread.
unsigned workers_for(std::uint64_t length, const ScanShape& shape) {
    const std::uint64_t pieces =
        std::max<std::uint64_t>(1, (length + shape.piece - 1) / shape.piece);
    return static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, shape.threads), pieces));
}

}  // namespace

ScanScheduler::ScanScheduler(const InputFile& file1, const InputFile& file2, std::uint64_t length,
                             const ScanShape& shape)
    : files_{file1.reader(), file2.reader()},
      length_(length),
      shape_(shape),
      workers_(workers_for(length, shape)),
      window_(std::max(1u, workers_ * shape.ahead_per_thread)),
      compared_(window_),
      ring_(window_) {}

// Tells whether a worker may claim the next piece. It and every private call below but compare
// run under the lock.
bool ScanScheduler::can_claim() const {
    return next_offset_ < length_ && next_seq_ < taken_ + window_;
}

// Cuts the next piece where either file's data begins or ends, and at most `piece` bytes long
// unless it lies in a hole of both files; such a piece is Compared at once.
ScanScheduler::Slot& ScanScheduler::cut_next() {
    const std::uint64_t from = next_offset_;
    const Extent one = extents_[0].at(files_[0], from);
    const Extent two = extents_[1].at(files_[1], from);
    const bool holes = one.hole && two.hole;
    std::uint64_t end = std::min({one.end, two.end, length_});
    if (!holes) end = std::min<std::uint64_t>(end, from + shape_.piece);
    Slot& slot = ring_[next_seq_ % window_];
    slot = {};
    slot.piece.offset = from;
    slot.piece.end = slot.piece.gave_out_at = end;
    slot.piece.hole1 = one.hole;
    slot.piece.hole2 = two.hole;
    slot.piece.equal_to = holes ? end : from;
    slot.state = holes ? SlotState::Compared : SlotState::Comparing;
    compared_[next_seq_ % window_].store(from, std::memory_order_relaxed);
    next_offset_ = end;
    ++next_seq_;
    return slot;
}

void ScanScheduler::pass_turn() {
    while (turn_ < next_seq_ && ring_[turn_ % window_].state == SlotState::Compared) ++turn_;
}

// Frees every Compared and equal piece at the caller's place, as the caller would, so that the
// caller is woken only for a piece it must report, or at the end.
void ScanScheduler::pass_equal() {
    for (;;) {
        Slot& slot = ring_[taken_ % window_];
        const Piece& piece = slot.piece;
        if (released_ >= length_ || slot.state != SlotState::Compared ||
            piece.equal_to < piece.end) {
            return;
        }
        slot.state = SlotState::Free;
        released_ = piece.end;
        ++taken_;
    }
}

// Wakes the caller, once, where it waits and what it waits for has come.
void ScanScheduler::wake_caller() {
    pass_equal();
    if (caller_ != CallerState::Waits ||
        (released_ < length_ && ring_[taken_ % window_].state != SlotState::Compared)) {
        return;
    }
    caller_ = CallerState::Woken;
    // Write it under the lock, so that the caller empties it only once it is written. It cannot
    // fail: the count would have to reach 2^64 - 1.
    scan_system::raise_wake_up(wake_);
}

// Claims the next piece to compare, passing on the way every piece that lies in a hole of both
// files; returns false when there is none to claim now.
bool ScanScheduler::claim(std::uint64_t& seq, Piece& piece, bool& finished_some) {
    while (can_claim()) {
        const std::uint64_t claimed = next_seq_;
        const Slot& slot = cut_next();
        if (slot.state == SlotState::Comparing) {
            seq = claimed;
            piece = slot.piece;
            return true;
        }
        pass_turn();
        finished_some = true;
    }
    return false;
}

// Takes the lock and waits for the turn of piece `seq`, first switching every worker to read in
// turn where the device is needed; returns false where the scan has moved on meanwhile.
bool ScanScheduler::take_turn(std::uint64_t seq, std::uint64_t round, bool device_needed) {
    std::unique_lock lock(mutex_);
    if (device_needed) reading_ = Reading::InTurn;
    turn_passed_.wait(lock, [&] { return round_ != round || turn_ == seq; });
    return round_ == round;
}

// Compares the piece step by step up to its first difference or where a file gives out; returns
// false where the scan has moved on meanwhile and the piece is no longer wanted. Runs without the
// lock but in take_turn; `in_turn` ends true where the piece was read in its turn, and then
// `from_device` says whether part of it came from the device.
bool ScanScheduler::compare(Piece& piece, std::uint64_t seq, std::uint64_t round, bool& in_turn,
                            StepBuffers& buffers, bool& from_device) {
    if (in_turn && !take_turn(seq, round, false)) return false;
    piece.equal_to = piece.end;
    for (std::uint64_t at = piece.offset; at < piece.end;) {
        if (round_.load(std::memory_order_relaxed) != round) return false;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(shape_.step, piece.end - at));
        const Step step =
            compare_step(files_, piece.hole1, piece.hole2, buffers, at, count, !in_turn);
        if (step.needs_device) {
            // Wait for the turn rather than ask again: asking makes the system read there at once.
            if (!take_turn(seq, round, true)) return false;
            in_turn = true;
            continue;
        }
        from_device = from_device || step.from_device;
        if (step.first_difference < step.count) {
            piece.equal_to = at + step.first_difference;
            break;
        }
        if (step.count < count) {
            piece.equal_to = piece.gave_out_at = at + step.count;
            piece.gave_out = step.gave_out;
            break;
        }
        at += count;
        compared_[seq % window_].store(at, std::memory_order_relaxed);
    }
    return true;
}

void ScanScheduler::work(StepBuffers& buffers) {
    for (;;) {
        std::uint64_t seq = 0;
        std::uint64_t round = 0;
        Piece piece;
        bool finished_some = false;
        bool claimed = false;
        bool in_turn = false;
        {
            std::unique_lock lock(mutex_);
            claimable_.wait(lock,
                            [this] { return caller_ == CallerState::Stopped || can_claim(); });
            if (caller_ == CallerState::Stopped) return;
            round = round_;
            claimed = claim(seq, piece, finished_some);
            in_turn = reading_ == Reading::InTurn;
            wake_caller();
        }
        bool from_device = false;
        if (claimed && compare(piece, seq, round, in_turn, buffers, from_device)) {
            const std::lock_guard lock(mutex_);
            if (round_ == round) {
                Slot& slot = ring_[seq % window_];
                slot.piece = piece;
                slot.state = SlotState::Compared;
                // Let the workers read side by side again once memory holds whole pieces.
                if (in_turn) reading_ = from_device ? Reading::InTurn : Reading::SideBySide;
                pass_turn();
                finished_some = true;
                wake_caller();
            }
        }
        if (finished_some) {
            turn_passed_.notify_all();
            // The caller's place may have moved on, and with it the pieces one may claim.
            claimable_.notify_all();
        }
    }
}

void* ScanScheduler::run_worker(void* started) {
    const std::unique_ptr<StartedWorker> worker(static_cast<StartedWorker*>(started));
    worker->scheduler->work(*worker->buffers);
    return nullptr;
}

// Starts a thread with the system's own call, whose failure is a code: nothing is thrown.
Failure ScanScheduler::start_worker() {
    const void* caller = __builtin_return_address(0);
    auto worker = std::make_unique<StartedWorker>(
        StartedWorker{shared_from_this(), std::make_unique<StepBuffers>(shape_.step)});
    pthread_t thread{};
    if (const int error = pthread_create(&thread, nullptr, run_worker, worker.get()); error != 0) {
        return {error, caller};
    }
    worker.release();
    pthread_detach(thread);
    return {};
}

Failure ScanScheduler::start(int wake) {
    {
        const std::lock_guard lock(mutex_);
        wake_ = wake;
    }
    const scan_system::OutsideSignalsBlocked for_the_workers;
    for (unsigned worker = 0; worker < workers_; ++worker) {
        if (const Failure failure = start_worker()) return failure;
    }
    return {};
}

int ScanScheduler::stop() {
    int wake = -1;
    {
        const std::lock_guard lock(mutex_);
        caller_ = CallerState::Stopped;
        ++round_;
        wake = std::exchange(wake_, -1);
    }
    claimable_.notify_all();
    turn_passed_.notify_all();
    return wake;
}

int ScanScheduler::wake_fd() const {
    const std::lock_guard lock(mutex_);
    return wake_;
}

const Piece* ScanScheduler::ready_piece() {
    const std::lock_guard lock(mutex_);
    if (caller_ == CallerState::Stopped) return nullptr;
    // Empty the wake-up under the lock, so that one sent after this look is never taken with it.
    if (caller_ == CallerState::Woken) scan_system::clear_wake_up(wake_);
    // Wake the caller at once where the end came since it last looked: the workers pass the
    // last equal pieces on themselves, unannounced.
    if (released_ >= length_) {
        caller_ = CallerState::Waits;
        wake_caller();
        return nullptr;
    }
    Slot& slot = ring_[taken_ % window_];
    const bool ready = slot.state == SlotState::Compared;
    caller_ = ready ? CallerState::Busy : CallerState::Waits;
    return ready ? &slot.piece : nullptr;
}

void ScanScheduler::release() {
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = ring_[taken_ % window_];
        slot.state = SlotState::Free;
        released_ = slot.piece.end;
        ++taken_;
        pass_equal();
    }
    claimable_.notify_all();
}

void ScanScheduler::restart_from(std::uint64_t offset) {
    {
        const std::lock_guard lock(mutex_);
        ++round_;
        for (Slot& slot : ring_) slot = {};
        for (ExtentWalk& extents : extents_) extents.forget();
        next_offset_ = released_ = offset;
        next_seq_ = turn_ = taken_;
        reading_ = Reading::InTurn;
    }
    claimable_.notify_all();
    turn_passed_.notify_all();
}

bool ScanScheduler::finished() const {
    const std::lock_guard lock(mutex_);
    return released_ >= length_;
}

std::uint64_t ScanScheduler::compared_bytes() const {
    const std::lock_guard lock(mutex_);
    if (released_ >= length_ || taken_ == next_seq_) return released_;
    const std::uint64_t slot = taken_ % window_;
    return std::clamp(compared_[slot].load(std::memory_order_relaxed), released_,
                      ring_[slot].piece.end);
}

}  // namespace fcompare
