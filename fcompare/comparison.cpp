// SPDX-License-Identifier: MIT
#include "fcompare/comparison.hpp"

#include <algorithm>
#include <limits>

#include "console/runtime_error.hpp"
#include "fcompare/difference_line.hpp"
#include "fcompare/progress_line.hpp"
#include "fcompare/slice_scan.hpp"

namespace fcompare {
namespace {

enum class Verdict { GoOn, Stop, GaveOut };

// The files' present end as last seen after a key wait. A file may be cut shorter while the
// user takes their time; bytes read before that from beyond its new end are no longer in it.
class PresentEnd {
  public:
    void look(InputFile& file1, InputFile& file2) { end_ = std::min(file1.size(), file2.size()); }
    // How many of `count` bytes from `offset` the files still hold.
    std::size_t held(std::uint64_t offset, std::size_t count) const {
        if (end_ <= offset) return 0;
        return static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - offset));
    }

  private:
    std::uint64_t end_ = std::numeric_limits<std::uint64_t>::max();
};

struct Comparison {
    console::Console& console;
    InputFile& file1;
    InputFile& file2;
    int digits;
    ProgressLine progress;
    PresentEnd present_end;
};

// Shows each difference in the slice and waits for a key after each. A slice that ends short
// leaves in `gave_out` the failed read of the file that gave out first; no error means that it
// ended early.
Verdict report_slice(Comparison& comparison, const ScannedSlice& slice,
                     InputFile::ReadResult& gave_out) {
    console::Console& console = comparison.console;
    std::size_t compared = comparison.present_end.held(slice.offset, slice.compared);
    for (std::size_t at = slice.first_difference; at < compared;
         at = next_difference(slice, at + 1, compared)) {
        console.write(difference_line(slice.offset + at, slice.bytes1[at], slice.bytes2[at],
                                      comparison.digits));
        // Keys typed ahead answer at once: only a real wait gives a file time to change.
        const bool waits = !console.keys_waiting();
        if (console.wait_key().is_enter()) return Verdict::Stop;
        console.end_line();
        comparison.progress.restart();
        if (waits) {
            comparison.present_end.look(comparison.file1, comparison.file2);
            compared = comparison.present_end.held(slice.offset, compared);
        }
    }
    if (compared == slice.wanted) return Verdict::GoOn;
    if (compared == slice.compared) gave_out = slice.gave_out;
    return Verdict::GaveOut;
}

// Scans and reports; false when a file gave out before the end, and `gave_out` says why.
bool ended_well(Comparison& comparison, std::uint64_t length, InputFile::ReadResult& gave_out) {
    console::Console& console = comparison.console;
    SliceScan scan(comparison.file1, comparison.file2, length);
    while (!scan.finished()) {
        const ScannedSlice* slice = scan.ready_slice();
        // Also between slices that are ready, so that the break key is never kept waiting.
        console.watch_keys(scan.wake_fd(), slice != nullptr ? 0 : comparison.progress.wait_ms());
        comparison.progress.update(console, scan.released_bytes());
        if (slice == nullptr) continue;
        switch (report_slice(comparison, *slice, gave_out)) {
            case Verdict::GoOn:
                scan.release();
                break;
            case Verdict::Stop:
                return true;
            case Verdict::GaveOut:
                return false;
        }
    }
    return true;
}

}  // namespace

void compare_files(console::Console& console, InputFile& file1, InputFile& file2,
                   std::uint64_t length) {
    Comparison comparison{console, file1, file2, offset_digits(length), ProgressLine(length), {}};
    InputFile::ReadResult gave_out;
    // The scan's threads have ended before the program ends with an error.
    const bool well = ended_well(comparison, length, gave_out);
    console.clear_status();
    if (well) return;
    if (gave_out.error != 0) console::end_with_runtime_error(gave_out.error, gave_out.place);
    // The file ended early: it shrank during the run.
    console::end_with_runtime_error(console::kReadBeyondEnd);
}

}  // namespace fcompare
