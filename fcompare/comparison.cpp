// SPDX-License-Identifier: MIT
#include "fcompare/comparison.hpp"

#include "console/runtime_error.hpp"
#include "fcompare/difference_line.hpp"
#include "fcompare/progress_line.hpp"
#include "fcompare/slice_scan.hpp"

namespace fcompare {
namespace {

enum class Verdict { GoOn, ReadAgain, Stop, GaveOut };

struct Comparison {
    console::Console& console;
    int digits;
    ProgressLine progress;
};

// Shows each difference in the piece and waits for a key after each. A piece that ends short
// leaves in `gave_out` the failed read of the file that gave out first; no error means that it
// ended early.
Verdict report_slice(Comparison& comparison, SliceScan& scan, const ScannedSlice& slice,
                     ReadResult& gave_out) {
    console::Console& console = comparison.console;
    for (std::uint64_t at = slice.equal_to; at < slice.gave_out_at;) {
        const Step& step = scan.read_step(slice, at);
        for (std::size_t index = step.first_difference; index < step.count;
             index = next_difference(step, index + 1)) {
            console.write(difference_line(step.offset + index, step.bytes1[index],
                                          step.bytes2[index], comparison.digits));
            // Keys typed ahead answer at once: only a real wait gives a file time to change.
            const bool waits = !console.keys_waiting();
            if (console.wait_key().is_enter()) return Verdict::Stop;
            console.end_line();
            comparison.progress.restart();
            // What was read before the wait may no longer be what the files hold.
            if (waits) {
                scan.restart_from(step.offset + index + 1);
                return Verdict::ReadAgain;
            }
        }
        if (step.count < step.wanted) {
            gave_out = step.gave_out;
            return Verdict::GaveOut;
        }
        at += step.count;
    }
    if (slice.gave_out_at == slice.end) return Verdict::GoOn;
    gave_out = slice.gave_out;
    return Verdict::GaveOut;
}

// Scans and reports; false when a file gave out before the end, and `gave_out` says why.
bool ended_well(Comparison& comparison, SliceScan& scan, ReadResult& gave_out) {
    console::Console& console = comparison.console;
    while (!scan.finished()) {
        const ScannedSlice* slice = scan.ready_slice();
        // Also between pieces that are ready, so that the break key is never kept waiting.
        console.watch_keys(scan.wake_fd(), slice != nullptr ? 0 : comparison.progress.wait_ms());
        comparison.progress.update(console, scan.released_bytes());
        if (slice == nullptr) continue;
        switch (report_slice(comparison, scan, *slice, gave_out)) {
            case Verdict::GoOn:
                scan.release();
                break;
            case Verdict::ReadAgain:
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
    Comparison comparison{console, offset_digits(length), ProgressLine(length)};
    ReadResult gave_out;
    bool well = true;
    {
        // Its workers are told to end before the program does; none is waited for.
        SliceScan scan(file1, file2, length);
        well = ended_well(comparison, scan, gave_out);
    }
    console.clear_status();
    if (well) return;
    if (gave_out.error != 0) console::end_with_runtime_error(gave_out.error, gave_out.place);
    // The file ended early: it shrank during the run.
    console::end_with_runtime_error(console::kReadBeyondEnd);
}

}  // namespace fcompare
