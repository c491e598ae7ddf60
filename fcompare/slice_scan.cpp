// SPDX-License-Identifier: MIT
#include "fcompare/slice_scan.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "fcompare/first_difference.hpp"
#include "fcompare/page_buffer.hpp"

namespace fcompare {
namespace {

// The caller's wake-up, or the failure, named by the place that asks for it.
[[gnu::noinline]] Failure make_wake_fd(int& fd) {
    fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return {errno, __builtin_return_address(0)};
    return {};
}

// Whole pages, so that the next buffer starts on a page boundary too.
std::size_t page_rounded(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// Signals from outside are for the caller's thread alone, whose handlers know what it was doing
// and what it has kept back; threads started while this lives inherit that. A fault still goes
// to the thread that makes it.
class OutsideSignalsBlocked {
  public:
    OutsideSignalsBlocked() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int fault : {SIGABRT, SIGILL, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE}) {
            sigdelset(&blocked, fault);
        }
        pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    }
    ~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
    OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

// As many workers as the shape says, but no more than there are pieces to claim (at least
// one): a pair of one piece starts one thread.
unsigned workers_for(std::uint64_t length, const ScanShape& shape) {
    const std::uint64_t pieces =
        std::max<std::uint64_t>(1, (length + shape.slice - 1) / shape.slice);
    return static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, shape.threads), pieces));
}

// What one file holds from an offset on: a hole or data, up to `end`.
struct Extent {
    bool hole = false;
    std::uint64_t end = 0;
};

// One file's extents, found as the scan reaches them: asked again only past the one known.
// SEEK_DATA only (SEEK_HOLE walks a file in memory page by page, 25 ms per GiB on tmpfs): data
// is taken to last for a stretch before the next question, and a hole that begins within it is
// read as zeros.
class ExtentWalk {
  public:
    Extent at(const FileReader& file, std::uint64_t offset) {
        if (offset < from_ || offset >= known_.end) {
            constexpr std::uint64_t kDataStretch = std::uint64_t{16} << 20;
            from_ = offset;
            const std::uint64_t data = file.data_from(offset);
            known_.hole = data > offset;
            known_.end = known_.hole ? data : offset + kDataStretch;
        }
        return known_;
    }
    void forget() { from_ = known_.end = 0; }

  private:
    std::uint64_t from_ = 0;
    Extent known_;
};

// The rest of a step from one file: what memory holds, then the remainder from the device.
ReadResult read_rest(const FileReader& file, unsigned char* buffer, std::size_t count,
                     std::uint64_t offset, bool& from_device) {
    const ReadResult memory = file.read_cached(buffer, count, offset);
    from_device = memory.needs_device;
    if (!from_device) return memory;
    ReadResult device =
        file.read_at(buffer + memory.count, count - memory.count, offset + memory.count);
    device.count += memory.count;
    return device;
}

}  // namespace

// The two buffers a thread reads its steps into; for a file in a hole, zeros instead.
class SliceScan::StepBuffers {
  public:
    explicit StepBuffers(std::size_t step)
        : part_(page_rounded(step)), memory_(2 * part_), zeroed_{0, 0} {}

    unsigned char* for_reading(int file) {
        zeroed_[file] = 0;
        return memory_.data() + file * part_;
    }
    // Cleared once for as long as nothing is read into it.
    const unsigned char* zeros(int file, std::size_t count) {
        unsigned char* const bytes = memory_.data() + file * part_;
        if (zeroed_[file] < count) {
            std::memset(bytes + zeroed_[file], 0, count - zeroed_[file]);
            zeroed_[file] = count;
        }
        return bytes;
    }

  private:
    std::size_t part_;
    PageBuffer memory_;
    std::size_t zeroed_[2];
};

namespace {

// The one read of the scan, for workers and caller alike: `count` bytes of both files at
// `offset` of `slice`, compared. Both files are read each step, the first one first, as the
// one-chunk-each program did, so that the file that gives out first is the one named. Where
// `memory_only`, a step that the page cache cannot give whole is left untaken.
template <typename Buffers>
Step compare_step(const FileReader (&files)[2], const ScannedSlice& slice, Buffers& buffers,
                  std::uint64_t offset, std::size_t count, bool memory_only) {
    Step step;
    step.offset = offset;
    step.wanted = count;
    const bool hole[2] = {slice.hole1, slice.hole2};
    const unsigned char* bytes[2] = {};
    ReadResult reads[2];
    for (int file = 0; file < 2; ++file) {
        if (hole[file]) {
            bytes[file] = buffers.zeros(file, count);
            reads[file].count = count;
            continue;
        }
        unsigned char* const into = buffers.for_reading(file);
        bytes[file] = into;
        bool from_device = false;
        reads[file] = memory_only ? files[file].read_cached(into, count, offset)
                                  : read_rest(files[file], into, count, offset, from_device);
        step.from_device = step.from_device || from_device;
        if (reads[file].needs_device) {
            step.needs_device = true;
            return step;
        }
    }
    step.count = std::min(reads[0].count, reads[1].count);
    step.bytes1 = bytes[0];
    step.bytes2 = bytes[1];
    step.first_difference = first_difference(bytes[0], bytes[1], step.count);
    if (step.count < count) step.gave_out = reads[0].count == step.count ? reads[0] : reads[1];
    return step;
}

}  // namespace

// What the caller and the workers share; each worker owns a share, so that it outlives the
// scan while a read is in flight.
struct SliceScan::Shared {
    Shared(const InputFile& file1, const InputFile& file2, std::uint64_t length_,
           const ScanShape& shape_)
        : files{file1.reader(), file2.reader()},
          length(length_),
          shape(shape_),
          workers(workers_for(length_, shape_)),
          window(std::max(1u, workers * shape_.ahead_per_thread)),
          compared(window),
          ring(window) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    struct Entry {
        ScannedSlice slice;
        bool ready = false;      // compared, for the caller to take
        bool read_done = false;  // done reading, and the turn has not yet passed it
    };

    // Under the lock: whether a worker may claim the next piece.
    bool can_claim() const { return next_offset < length && next_seq < taken + window; }
    Entry& carve();
    void pass_turn(std::uint64_t seq);
    bool claim(std::uint64_t& seq, ScannedSlice& slice, bool& finished_some);
    bool wait_for_turn(std::uint64_t seq, std::uint64_t of_generation);
    void pass_equal();
    void wake_caller();
    bool compare(ScannedSlice& slice, std::uint64_t seq, std::uint64_t of_generation,
                 StepBuffers& buffers);
    void work(StepBuffers& buffers);
    // What a worker's thread starts with: its share of the scan and its own step buffers, made
    // by the caller, so that nothing in the thread can fail before it works.
    struct StartedWorker {
        std::shared_ptr<Shared> shared;
        std::unique_ptr<StepBuffers> buffers;
    };
    [[gnu::noinline]] Failure start_worker(const std::shared_ptr<Shared>& share);
    static void* run_worker(void* started);

    const FileReader files[2];
    const std::uint64_t length;
    const ScanShape shape;
    const unsigned workers;
    const std::uint64_t window;
    // The last piece read in turn needed the device: the others wait for their turn too. So at
    // the start, until the first piece has shown whether memory holds the files.
    std::atomic<bool> from_device = true;
    // Of piece k at k % window: how far its worker has compared it, step by step, so that the
    // progress shown moves within a piece on a slow device too.
    std::vector<std::atomic<std::uint64_t>> compared;

    std::mutex mutex;
    std::condition_variable claimable;
    std::condition_variable turn_passed;
    // Everything below is guarded by the mutex.
    std::vector<Entry> ring;  // piece k lies at k % window
    ExtentWalk extents[2];
    int wake = -1;  // let go once stopping
    // A restart begins the next; read without the lock by a worker between its steps, so that
    // it gives up a piece no longer wanted.
    std::atomic<std::uint64_t> generation = 0;
    std::uint64_t next_offset = 0;
    std::uint64_t next_seq = 0;  // the number of the next piece cut
    std::uint64_t taken = 0;     // the piece the caller holds or waits for
    std::uint64_t turn = 0;      // the piece that may read from the device
    std::uint64_t released = 0;  // bytes before the piece `taken`
    // Also read without the lock between a worker's steps.
    std::atomic<bool> stopping = false;
    // The caller found its piece not ready and waits on `wake`; `woken` once it has been told.
    bool caller_waits = false;
    bool woken = false;
};

SliceScan::Shared::Entry& SliceScan::Shared::carve() {
    const std::uint64_t from = next_offset;
    const Extent one = extents[0].at(files[0], from);
    const Extent two = extents[1].at(files[1], from);
    const bool holes = one.hole && two.hole;
    std::uint64_t end = std::min({one.end, two.end, length});
    if (!holes) end = std::min<std::uint64_t>(end, from + shape.slice);
    Entry& entry = ring[next_seq % window];
    entry = {};
    entry.slice.offset = from;
    entry.slice.end = entry.slice.gave_out_at = end;
    entry.slice.hole1 = one.hole;
    entry.slice.hole2 = two.hole;
    entry.slice.equal_to = holes ? end : from;
    entry.ready = holes;
    compared[next_seq % window].store(from, std::memory_order_relaxed);
    next_offset = end;
    ++next_seq;
    return entry;
}

void SliceScan::Shared::pass_turn(std::uint64_t seq) {
    ring[seq % window].read_done = true;
    while (turn < next_seq && ring[turn % window].read_done) {
        ring[turn % window].read_done = false;
        ++turn;
    }
}

// Under the lock: takes every piece at the caller's place that is compared and equal, as the
// caller would, so that the caller is woken only for a piece it must report, or at the end.
void SliceScan::Shared::pass_equal() {
    for (;;) {
        Entry& entry = ring[taken % window];
        const ScannedSlice& slice = entry.slice;
        if (released >= length || !entry.ready || slice.equal_to < slice.end) return;
        entry.ready = false;
        released = slice.end;
        ++taken;
    }
}

// Under the lock: wakes the caller, once, where it waits and what it waits for has come.
void SliceScan::Shared::wake_caller() {
    pass_equal();
    // Once stopping, the wake-up may be gone.
    if (stopping || !caller_waits || (released < length && !ring[taken % window].ready)) return;
    caller_waits = false;
    woken = true;
    // Under the lock, so that the caller empties it only once it is written. Cannot fail: the
    // count would have to reach 2^64 - 1.
    eventfd_write(wake, 1);
}

// Under the lock: claims the next piece to compare, finishing on the way every piece that lies
// in a hole of both files. False when there is none to claim now.
bool SliceScan::Shared::claim(std::uint64_t& seq, ScannedSlice& slice, bool& finished_some) {
    while (can_claim()) {
        const std::uint64_t claimed = next_seq;
        const Entry& entry = carve();
        if (!entry.ready) {
            seq = claimed;
            slice = entry.slice;
            return true;
        }
        pass_turn(claimed);
        finished_some = true;
    }
    return false;
}

bool SliceScan::Shared::wait_for_turn(std::uint64_t seq, std::uint64_t of_generation) {
    std::unique_lock lock(mutex);
    turn_passed.wait(lock, [&] { return stopping || generation != of_generation || turn == seq; });
    return !stopping && generation == of_generation;
}

// Compares the piece step by step up to its first difference or where a file gives out; false
// where the scan has moved on meanwhile and the piece is no longer wanted.
bool SliceScan::Shared::compare(ScannedSlice& slice, std::uint64_t seq, std::uint64_t of_generation,
                                StepBuffers& buffers) {
    bool in_turn = from_device.load(std::memory_order_relaxed);
    if (in_turn && !wait_for_turn(seq, of_generation)) return false;
    bool device = false;
    slice.equal_to = slice.end;
    for (std::uint64_t at = slice.offset; at < slice.end;) {
        if (stopping.load(std::memory_order_relaxed) ||
            generation.load(std::memory_order_relaxed) != of_generation) {
            return false;
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(shape.step, slice.end - at));
        const Step step = compare_step(files, slice, buffers, at, count, !in_turn);
        if (step.needs_device) {
            // Not asked again out of turn: asking makes the system read there at once.
            from_device.store(true, std::memory_order_relaxed);
            if (!wait_for_turn(seq, of_generation)) return false;
            in_turn = true;
            continue;
        }
        device = device || step.from_device;
        if (step.first_difference < step.count) {
            slice.equal_to = at + step.first_difference;
            break;
        }
        if (step.count < count) {
            slice.equal_to = slice.gave_out_at = at + step.count;
            slice.gave_out = step.gave_out;
            break;
        }
        at += count;
        compared[seq % window].store(at, std::memory_order_relaxed);
    }
    // Once memory holds whole pieces again, the workers read side by side again.
    if (in_turn) from_device.store(device, std::memory_order_relaxed);
    return true;
}

void SliceScan::Shared::work(StepBuffers& buffers) {
    for (;;) {
        std::uint64_t seq = 0;
        std::uint64_t of_generation = 0;
        ScannedSlice slice;
        bool finished_some = false;
        bool claimed = false;
        {
            std::unique_lock lock(mutex);
            claimable.wait(lock, [this] { return stopping || can_claim(); });
            if (stopping) return;
            of_generation = generation;
            claimed = claim(seq, slice, finished_some);
            wake_caller();
        }
        if (claimed && compare(slice, seq, of_generation, buffers)) {
            const std::lock_guard lock(mutex);
            if (generation == of_generation) {
                ring[seq % window].slice = slice;
                ring[seq % window].ready = true;
                pass_turn(seq);
                finished_some = true;
                wake_caller();
            }
        }
        if (finished_some) {
            turn_passed.notify_all();
            // The caller's place may have moved on, and with it the pieces one may claim.
            claimable.notify_all();
        }
    }
}

void* SliceScan::Shared::run_worker(void* started) {
    const std::unique_ptr<StartedWorker> worker(static_cast<StartedWorker*>(started));
    worker->shared->work(*worker->buffers);
    return nullptr;
}

// Started with the system's own call, whose failure is a code: nothing is thrown.
Failure SliceScan::Shared::start_worker(const std::shared_ptr<Shared>& share) {
    const void* caller = __builtin_return_address(0);
    auto worker = std::make_unique<StartedWorker>(
        StartedWorker{share, std::make_unique<StepBuffers>(shape.step)});
    pthread_t thread{};
    if (const int error = pthread_create(&thread, nullptr, run_worker, worker.get()); error != 0) {
        return {error, caller};
    }
    worker.release();
    pthread_detach(thread);
    return {};
}

std::size_t next_difference(const Step& step, std::size_t from) {
    if (from >= step.count) return step.count;
    return from + first_difference(step.bytes1 + from, step.bytes2 + from, step.count - from);
}

unsigned ScanShape::default_threads() {
    constexpr unsigned kMostThreads = 8;
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
    return std::clamp(static_cast<unsigned>(CPU_COUNT(&usable)), 1u, kMostThreads);
}

SliceScan::SliceScan(const InputFile& file1, const InputFile& file2, std::uint64_t length,
                     ScanShape shape)
    : shared_(std::make_shared<Shared>(file1, file2, length, shape)),
      buffers_(std::make_unique<StepBuffers>(static_cast<std::size_t>(
          std::min<std::uint64_t>(shape.step, std::max<std::uint64_t>(length, 1))))) {}

SliceScan::~SliceScan() {
    // The comparer stops the scan itself, to hear how the wake-up's close went; a scan left
    // unstopped (a test's) is stopped all the same.
    stop();
}

Failure SliceScan::start() {
    Shared& shared = *shared_;
    int wake = -1;
    if (const Failure failure = make_wake_fd(wake)) return failure;
    {
        const std::lock_guard lock(shared.mutex);
        shared.wake = wake;
    }
    const OutsideSignalsBlocked for_the_workers;
    for (unsigned worker = 0; worker < shared.workers; ++worker) {
        // The workers already started end as the scan stops.
        if (const Failure failure = shared.start_worker(shared_)) return failure;
    }
    return {};
}

Failure SliceScan::stop() {
    Shared& shared = *shared_;
    int wake = -1;
    {
        const std::lock_guard lock(shared.mutex);
        shared.stopping = true;
        wake = std::exchange(shared.wake, -1);
    }
    shared.claimable.notify_all();
    shared.turn_passed.notify_all();
    // Checked as every other close: interrupted, a close on Linux has still let it go.
    if (wake >= 0 && close(wake) != 0 && errno != EINTR) {
        return {errno, __builtin_return_address(0)};
    }
    return {};
}

int SliceScan::wake_fd() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->wake;
}

const ScannedSlice* SliceScan::ready_slice() {
    Shared& shared = *shared_;
    const std::lock_guard lock(shared.mutex);
    // Emptied under the lock, so that a wake-up sent after this look is never taken with it.
    if (std::exchange(shared.woken, false)) {
        eventfd_t count = 0;
        eventfd_read(shared.wake, &count);
    }
    // The workers pass the last equal pieces on themselves: the end may have come since the
    // caller last looked, unannounced, and it is what the caller waits for.
    if (shared.released >= shared.length) {
        shared.caller_waits = true;
        shared.wake_caller();
        return nullptr;
    }
    Shared::Entry& entry = shared.ring[shared.taken % shared.window];
    shared.caller_waits = !entry.ready;
    return entry.ready ? &entry.slice : nullptr;
}

void SliceScan::release() {
    Shared& shared = *shared_;
    {
        const std::lock_guard lock(shared.mutex);
        Shared::Entry& entry = shared.ring[shared.taken % shared.window];
        entry.ready = false;
        shared.released = entry.slice.end;
        ++shared.taken;
        shared.pass_equal();
    }
    shared.claimable.notify_all();
}

const Step& SliceScan::read_step(const ScannedSlice& slice, std::uint64_t offset) {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(shared_->shape.step, slice.gave_out_at - offset));
    step_ = compare_step(shared_->files, slice, *buffers_, offset, count, false);
    return step_;
}

void SliceScan::restart_from(std::uint64_t offset) {
    Shared& shared = *shared_;
    {
        const std::lock_guard lock(shared.mutex);
        ++shared.generation;
        for (Shared::Entry& entry : shared.ring) entry = {};
        for (ExtentWalk& extents : shared.extents) extents.forget();
        shared.next_offset = shared.released = offset;
        shared.next_seq = shared.turn = shared.taken;
        shared.from_device.store(true, std::memory_order_relaxed);
    }
    shared.claimable.notify_all();
    shared.turn_passed.notify_all();
}

bool SliceScan::finished() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->released >= shared_->length;
}

std::uint64_t SliceScan::compared_bytes() const {
    Shared& shared = *shared_;
    const std::lock_guard lock(shared.mutex);
    if (shared.released >= shared.length || shared.taken == shared.next_seq) {
        return shared.released;
    }
    const std::uint64_t slot = shared.taken % shared.window;
    return std::clamp(shared.compared[slot].load(std::memory_order_relaxed), shared.released,
                      shared.ring[slot].slice.end);
}

}  // namespace fcompare
