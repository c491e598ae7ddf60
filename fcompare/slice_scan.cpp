// SPDX-License-Identifier: MIT
#include "fcompare/slice_scan.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "console/runtime_error.hpp"
#include "fcompare/first_difference.hpp"

namespace fcompare {
namespace {

int make_wake_fd() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

// Whole pages, so that the next buffer starts on a page boundary too.
std::size_t page_rounded(std::uint64_t size) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return static_cast<std::size_t>((size + page - 1) / page * page);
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

}  // namespace

std::size_t next_difference(const ScannedSlice& slice, std::size_t from, std::size_t end) {
    if (from >= end) return end;
    return from + first_difference(slice.bytes1 + from, slice.bytes2 + from, end - from);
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
    : file1_(file1),
      file2_(file2),
      length_(length),
      shape_(shape),
      slice_count_((length + shape_.slice - 1) / shape_.slice),
      // No more slots than slices: a small pair costs no more memory than it needs.
      slot_count_(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{shape_.threads} * shape_.slots_per_thread,
                                  std::max<std::uint64_t>(1, slice_count_)))),
      slot_bytes_(
          page_rounded(std::min<std::uint64_t>(shape_.slice, std::max<std::uint64_t>(1, length)))),
      memory_(2 * slot_count_ * slot_bytes_),
      wake_(make_wake_fd()) {
    slots_.reserve(slot_count_);
    for (std::size_t slot = 0; slot < slot_count_; ++slot) {
        unsigned char* const bytes = memory_.data() + 2 * slot * slot_bytes_;
        slots_.push_back({bytes, bytes + slot_bytes_, {}, 0, false});
    }
    // With one thread, or a pair within one slice, the caller scans each slice itself when it
    // asks for it: a single worker would only add its start and a hand-over per slice.
    const unsigned threads =
        shape.threads <= 1 || slice_count_ <= 1
            ? 0
            : static_cast<unsigned>(std::min<std::uint64_t>(shape.threads, slice_count_));
    const OutsideSignalsBlocked for_the_workers;
    for (unsigned thread = 0; thread < threads; ++thread) workers_.emplace_back([this] { work(); });
}

SliceScan::~SliceScan() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    slot_freed_.notify_all();
    turn_passed_.notify_all();
    workers_.clear();
    // Checked as every other close: interrupted, a close on Linux has still let it go.
    if (close(wake_) != 0 && errno != EINTR) {
        console::end_with_runtime_error(errno, __builtin_return_address(0));
    }
}

const ScannedSlice* SliceScan::ready_slice() {
    if (finished()) return nullptr;
    Slot& slot = slots_[released_ % slots_.size()];
    if (workers_.empty() && !slot.ready) {
        scan(released_, slot);
        slot.index = released_;
        slot.ready = true;
    }
    for (int look = 0; look < 2; ++look) {
        {
            const std::lock_guard lock(mutex_);
            if (slot.ready && slot.index == released_) return &slot.slice;
        }
        // Emptied before the second look, so that a slice finished after it wakes the caller.
        if (look == 0) drain_wake();
    }
    return nullptr;
}

void SliceScan::release() {
    {
        const std::lock_guard lock(mutex_);
        slots_[released_ % slots_.size()].ready = false;
        ++released_;
    }
    slot_freed_.notify_all();
}

std::uint64_t SliceScan::released_bytes() const {
    return std::min(length_, released_ * shape_.slice);
}

void SliceScan::work() {
    for (;;) {
        std::uint64_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // A slot is free again once the caller has released the slice that held it.
            slot_freed_.wait(lock, [this] {
                return stopping_ || next_to_claim_ >= slice_count_ ||
                       next_to_claim_ < released_ + slots_.size();
            });
            if (stopping_ || next_to_claim_ >= slice_count_) return;
            index = next_to_claim_++;
        }
        Slot& slot = slots_[index % slots_.size()];
        scan(index, slot);
        {
            const std::lock_guard lock(mutex_);
            slot.index = index;
            slot.ready = true;
        }
        // Cannot fail: the count would have to reach 2^64 - 1.
        eventfd_write(wake_, 1);
    }
}

namespace {

// Takes the bytes both files gave from index `at` of the slice: where the first difference is,
// how far both reached, and when one gave out before `end`, which one did first.
void take(ScannedSlice& slice, std::size_t at, std::size_t end, const InputFile::ReadResult& read1,
          const InputFile::ReadResult& read2) {
    const std::size_t common = std::min(read1.count, read2.count);
    if (slice.first_difference == slice.compared) {
        slice.first_difference =
            at + first_difference(slice.bytes1 + at, slice.bytes2 + at, common);
    }
    slice.compared = at + common;
    if (at + common < end) slice.gave_out = read1.count == common ? read1 : read2;
}

}  // namespace

void SliceScan::scan(std::uint64_t index, Slot& slot) {
    ScannedSlice& slice = slot.slice;
    slice = {};
    slice.offset = index * shape_.slice;
    slice.wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(shape_.slice, length_ - slice.offset));
    // Where both files have a hole, both read as zeros: nothing there can differ. One question
    // per file and slice, so that a file in memory pays next to nothing for it.
    const std::uint64_t end = slice.offset + slice.wanted;
    std::size_t at = slice.wanted;
    if (file1_.data_from(slice.offset) < end || file2_.data_from(slice.offset) < end) {
        slice.bytes1 = slot.bytes1;
        slice.bytes2 = slot.bytes2;
        // Step by step while both files have the step in memory. Both are read each step, as
        // the one-chunk-each program did, so that the file that gives out first is the one
        // named, whichever it is. Not even asked while the reads come from the device: asking
        // ahead of the slices in turn makes the system read there at once, out of order.
        at = 0;
        while (!from_device_.load(std::memory_order_relaxed) && at < slice.wanted &&
               slice.compared == at) {
            const std::size_t count = std::min(shape_.step, slice.wanted - at);
            const std::uint64_t offset = slice.offset + at;
            const auto read1 = file1_.read_cached(slot.bytes1 + at, count, offset);
            const auto read2 =
                read1.needs_device ? read1 : file2_.read_cached(slot.bytes2 + at, count, offset);
            if (read2.needs_device) {
                from_device_.store(true, std::memory_order_relaxed);
                break;
            }
            take(slice, at, at + count, read1, read2);
            at += count;
        }
    } else {
        slice.compared = slice.first_difference = slice.wanted;
    }
    if (at < slice.wanted && slice.compared == at) {
        read_in_turn(index, slot, at);
    } else {
        done_reading(0, index);
        done_reading(1, index);
    }
}

namespace {

// The rest of a slice from one file: what memory holds, then the remainder from the device.
// `cached` says whether memory held it all.
InputFile::ReadResult read_rest(const InputFile& file, unsigned char* buffer, std::size_t count,
                                std::uint64_t offset, bool& cached) {
    const InputFile::ReadResult memory = file.read_cached(buffer, count, offset);
    cached = !memory.needs_device;
    if (cached) return memory;
    InputFile::ReadResult device =
        file.read_at(buffer + memory.count, count - memory.count, offset + memory.count);
    device.count += memory.count;
    return device;
}

}  // namespace

void SliceScan::read_in_turn(std::uint64_t index, Slot& slot, std::size_t at) {
    ScannedSlice& slice = slot.slice;
    const std::size_t count = slice.wanted - at;
    const std::uint64_t offset = slice.offset + at;
    // One file after the other, so that the next slice's thread reads the first file while
    // this one reads the second: both files keep a read in flight.
    bool cached1 = false;
    bool cached2 = false;
    if (!wait_for_turn(0, index)) return;
    const auto read1 = read_rest(file1_, slot.bytes1 + at, count, offset, cached1);
    done_reading(0, index);
    if (!wait_for_turn(1, index)) return;
    const auto read2 = read_rest(file2_, slot.bytes2 + at, count, offset, cached2);
    done_reading(1, index);
    // Once memory holds whole slices again, the threads read side by side again.
    from_device_.store(!cached1 || !cached2, std::memory_order_relaxed);
    take(slice, at, slice.wanted, read1, read2);
}

bool SliceScan::wait_for_turn(int file, std::uint64_t index) {
    std::unique_lock lock(mutex_);
    turn_passed_.wait(lock, [&] { return stopping_ || turn_[file] == index; });
    return !stopping_;
}

void SliceScan::done_reading(int file, std::uint64_t index) {
    {
        const std::lock_guard lock(mutex_);
        slots_[index % slots_.size()].read[file] = true;
        // Only the slice whose turn it is can be in its slot with the mark set: the slot's
        // earlier slices have all been passed.
        for (std::uint64_t& turn = turn_[file]; turn < slice_count_;) {
            bool& read = slots_[turn % slots_.size()].read[file];
            if (!read) break;
            read = false;
            ++turn;
        }
    }
    turn_passed_.notify_all();
}

void SliceScan::drain_wake() const {
    // Nothing to take is no failure: the count was 0 already.
    eventfd_t count = 0;
    eventfd_read(wake_, &count);
}

}  // namespace fcompare
