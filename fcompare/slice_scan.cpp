// SPDX-License-Identifier: MIT
#include "fcompare/slice_scan.hpp"

#include <sched.h>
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
      slice_count_((length + shape.slice - 1) / shape.slice),
      wake_(make_wake_fd()) {
    // No more slots than slices: a small pair costs no more memory than it needs.
    const auto slot_count = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::uint64_t{shape.threads} * shape.slots_per_thread,
                                std::max<std::uint64_t>(1, slice_count_)));
    const std::size_t slot_bytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(shape.slice, std::max<std::uint64_t>(1, length)));
    slots_.reserve(slot_count);
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        slots_.push_back({PageBuffer(slot_bytes), PageBuffer(slot_bytes), {}, 0, false});
    }
    // With one thread, or a pair within one slice, the caller scans each slice itself when it
    // asks for it: a single worker would only add its start and a hand-over per slice.
    const unsigned threads =
        shape.threads <= 1 || slice_count_ <= 1
            ? 0
            : static_cast<unsigned>(std::min<std::uint64_t>(shape.threads, slice_count_));
    for (unsigned thread = 0; thread < threads; ++thread) workers_.emplace_back([this] { work(); });
}

SliceScan::~SliceScan() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    slot_freed_.notify_all();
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

void SliceScan::scan(std::uint64_t index, Slot& slot) const {
    ScannedSlice& slice = slot.slice;
    slice = {};
    slice.offset = index * shape_.slice;
    slice.wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(shape_.slice, length_ - slice.offset));
    // Where both files have a hole, both read as zeros: nothing there can differ. One question
    // per file and slice, so that a file in memory pays next to nothing for it.
    const std::uint64_t end = slice.offset + slice.wanted;
    if (file1_.data_from(slice.offset) >= end && file2_.data_from(slice.offset) >= end) {
        slice.compared = slice.first_difference = slice.wanted;
        return;
    }
    unsigned char* const bytes1 = slot.bytes1.data();
    unsigned char* const bytes2 = slot.bytes2.data();
    slice.bytes1 = bytes1;
    slice.bytes2 = bytes2;
    bool found = false;
    for (std::size_t at = 0; at < slice.wanted; at += shape_.step) {
        const std::size_t count = std::min(shape_.step, slice.wanted - at);
        // Both files read each step, as the one-chunk-each program did, so that the file that
        // gives out first is the one named, whichever it is.
        const InputFile::ReadResult step1 = file1_.read_at(bytes1 + at, count, slice.offset + at);
        const InputFile::ReadResult step2 = file2_.read_at(bytes2 + at, count, slice.offset + at);
        const std::size_t common = std::min(step1.count, step2.count);
        if (!found) {
            const std::size_t difference = first_difference(bytes1 + at, bytes2 + at, common);
            found = difference < common;
            slice.first_difference = at + difference;
        }
        slice.compared = at + common;
        if (common < count) {
            slice.gave_out = step1.count == common ? step1 : step2;
            return;
        }
    }
}

void SliceScan::drain_wake() const {
    // Nothing to take is no failure: the count was 0 already.
    eventfd_t count = 0;
    eventfd_read(wake_, &count);
}

}  // namespace fcompare
