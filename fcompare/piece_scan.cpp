// SPDX-License-Identifier: MIT
#include "fcompare/piece_scan.hpp"

#include <algorithm>

#include "fcompare/scan_scheduler.hpp"
#include "fcompare/scan_system.hpp"

namespace fcompare {
PieceScan::PieceScan(const InputFile& file1, const InputFile& file2, std::uint64_t length,
                     ScanShape shape)
    : scheduler_(std::make_shared<ScanScheduler>(file1, file2, length, shape)),
      buffers_(static_cast<std::size_t>(
          std::min<std::uint64_t>(shape.step, std::max<std::uint64_t>(length, 1)))) {}

PieceScan::~PieceScan() {
    // The comparer stops the scan itself, to hear how the wake-up's close went; a scan left
    // unstopped (a test's) is stopped all the same.
    stop();
}

Failure PieceScan::start() {
    int wake = -1;
    if (const Failure failure = scan_system::make_wake_up(wake)) return failure;
    return scheduler_->start(wake);
}

Failure PieceScan::stop() {
    int wake = -1;
    const Failure copies = scheduler_->stop(wake);
    // Checked as every other close.
    if (wake >= 0) {
        if (const int error = scan_system::close_wake_up(wake); error != 0) {
            return {error, __builtin_return_address(0)};
        }
    }
    return copies;
}

int PieceScan::wake_fd() const { return scheduler_->wake_fd(); }

const Piece* PieceScan::ready_piece() { return scheduler_->ready_piece(buffers_); }

void PieceScan::release() { scheduler_->release(); }

const Step& PieceScan::read_step(const Piece& piece, std::uint64_t offset) {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(scheduler_->shape().step, piece.gave_out_at - offset));
    step_ =
        compare_step(scheduler_->files(), piece.hole1, piece.hole2, buffers_, offset, count, false);
    return step_;
}

void PieceScan::restart_from(std::uint64_t offset) { scheduler_->restart_from(offset); }

bool PieceScan::finished() const { return scheduler_->finished(); }

std::uint64_t PieceScan::compared_bytes() const { return scheduler_->compared_bytes(); }

}  // namespace fcompare
