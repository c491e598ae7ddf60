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

// What a worker's stack holds at most, measured with a stack filled with a pattern beforehand
// (the deepest call is a read within a step), with room to spare; sanitizers make every frame
// larger. The system's smallest stack comes on top, for the thread's own record.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kWorkerStack = std::size_t{1} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kWorkerStack = std::size_t{1} << 20;
#else
constexpr std::size_t kWorkerStack = std::size_t{64} << 10;
#endif
#else
constexpr std::size_t kWorkerStack = std::size_t{64} << 10;
#endif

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

ScanScheduler::~ScanScheduler() { close_copies(nullptr); }

// Closes the scan's descriptors; where `failure` is given, the first failure to close one is
// kept there. Without, a failure changes nothing: they were only read through.
void ScanScheduler::close_copies(Failure* failure) {
    for (int& copy : copies_) {
        const int fd = std::exchange(copy, -1);
        if (fd < 0) continue;
        const int error = scan_system::close_copy(fd);
        if (error != 0 && failure != nullptr && !*failure) {
            *failure = {error, __builtin_return_address(0)};
        }
    }
}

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

// Keeps what lies ahead of the step at `at` asked for, in both files: up to `own_read_ahead`
// beyond it, asked for in halves of that, so that the device gets large reads and no page is
// asked for twice.
void ScanScheduler::read_ahead(const Piece& piece, std::uint64_t at, StepBuffers& buffers) const {
    const std::size_t ahead = shape_.own_read_ahead;
    const std::size_t chunk = std::max(ahead / 2, shape_.step);
    std::uint64_t& asked = buffers.asked_up_to();
    // Elsewhere than where the thread read last (a restart): asked for afresh from here.
    if (asked < at || asked > at + ahead + chunk) asked = at;
    const std::uint64_t end = std::min(at + ahead, length_);
    for (; asked < end; asked += chunk) {
        if (!piece.hole1) files_[0].read_ahead(asked, chunk);
        if (!piece.hole2) files_[1].read_ahead(asked, chunk);
    }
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
        if (shape_.own_read_ahead != 0) read_ahead(piece, at, buffers);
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

// Claims the next piece, under the lock, and wakes the caller where that passed what it waits
// for.
void ScanScheduler::take(Claim& job) {
    job.round = round_;
    job.claimed = claim(job.seq, job.piece, job.finished_some);
    job.in_turn = reading_ == Reading::InTurn;
    if (job.claimed) ++comparing_;
    wake_caller();
}

// Compares the claimed piece and gives its verdict, unless the scan has moved on meanwhile.
void ScanScheduler::compare_claimed(Claim& job, StepBuffers& buffers) {
    if (job.claimed) {
        bool from_device = false;
        const bool compared =
            compare(job.piece, job.seq, job.round, job.in_turn, buffers, from_device);
        const std::lock_guard lock(mutex_);
        --comparing_;
        if (compared && round_ == job.round) {
            Slot& slot = ring_[job.seq % window_];
            slot.piece = job.piece;
            slot.state = SlotState::Compared;
            // Let the workers read side by side again once memory holds whole pieces.
            if (job.in_turn) reading_ = from_device ? Reading::InTurn : Reading::SideBySide;
            pass_turn();
            job.finished_some = true;
            wake_caller();
        }
    }
    if (job.finished_some) {
        turn_passed_.notify_all();
        // The caller's place may have moved on, and with it the pieces one may claim.
        claimable_.notify_all();
    }
}

void ScanScheduler::work(StepBuffers& buffers) {
    for (;;) {
        Claim job;
        {
            std::unique_lock lock(mutex_);
            claimable_.wait(lock,
                            [this] { return caller_ == CallerState::Stopped || can_claim(); });
            if (caller_ == CallerState::Stopped) return;
            take(job);
        }
        compare_claimed(job, buffers);
    }
}

// Compares the piece the caller waits for, where no worker could be started to.
void ScanScheduler::compare_alone(StepBuffers& buffers) {
    Claim job;
    {
        const std::lock_guard lock(mutex_);
        if (caller_ == CallerState::Stopped || !can_claim() ||
            ring_[taken_ % window_].state == SlotState::Compared) {
            return;
        }
        take(job);
    }
    compare_claimed(job, buffers);
}

void ScanScheduler::end_worker() {
    const std::lock_guard lock(mutex_);
    if (--running_ == 0 && copies_left_) close_copies(nullptr);
    ended_.notify_all();
}

void* ScanScheduler::run_worker(void* started) {
    const std::unique_ptr<StartedWorker> worker(static_cast<StartedWorker*>(started));
    worker->scheduler->work(*worker->buffers);
    worker->scheduler->end_worker();
    return nullptr;
}

// Starts a thread with the system's own call, whose failure is a code: nothing is thrown. A
// thread that cannot be started leaves its work to the others.
bool ScanScheduler::start_worker() {
    auto worker = std::make_unique<StartedWorker>(
        StartedWorker{shared_from_this(), std::make_unique<StepBuffers>(shape_.step)});
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const std::size_t least = scan_system::least_stack();
    pthread_attr_setstacksize(&attributes, kWorkerStack + least);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    {
        // Counted before it runs, so that it is never seen ending before it began.
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    pthread_t thread{};
    const int error = pthread_create(&thread, &attributes, run_worker, worker.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        const std::lock_guard lock(mutex_);
        --running_;
        return false;
    }
    worker.release();
    return true;
}

Failure ScanScheduler::start(int wake) {
    const void* caller = __builtin_return_address(0);
    {
        const std::lock_guard lock(mutex_);
        wake_ = wake;
    }
    for (int file = 0; file < 2; ++file) {
        int error = 0;
        copies_[file] = scan_system::copy_of(files_[file].fd(), error);
        if (copies_[file] < 0) return {error, caller};
        files_[file].read_through(copies_[file]);
    }
    if (shape_.system_read_ahead != SystemReadAhead::Doubled) {
        for (const FileReader& file : files_) {
            file.advise_read_ahead(shape_.system_read_ahead == SystemReadAhead::Usual);
        }
    }
    const scan_system::OutsideSignalsBlocked for_the_workers;
    while (started_ < workers_ && start_worker()) ++started_;
    return {};
}

Failure ScanScheduler::stop(int& wake) {
    {
        const std::lock_guard lock(mutex_);
        caller_ = CallerState::Stopped;
        ++round_;
        wake = std::exchange(wake_, -1);
    }
    claimable_.notify_all();
    turn_passed_.notify_all();
    Failure failure;
    std::unique_lock lock(mutex_);
    // Those not comparing end at once; those comparing may be held in a read for long.
    ended_.wait(lock, [this] { return running_ == comparing_; });
    if (running_ == 0) {
        close_copies(&failure);
    } else {
        copies_left_ = true;
    }
    return failure;
}

int ScanScheduler::wake_fd() const {
    const std::lock_guard lock(mutex_);
    return wake_;
}

const Piece* ScanScheduler::ready_piece(StepBuffers& own) {
    if (started_ == 0) compare_alone(own);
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
    if (!ready && started_ == 0) {
        // The caller alone compares on when it asks again: no worker will wake it.
        caller_ = CallerState::Woken;
        scan_system::raise_wake_up(wake_);
    }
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
