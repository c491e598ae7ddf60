// SPDX-License-Identifier: MIT
#include "fcompare/comparison.hpp"

#include "console/runtime_error.hpp"
#include "fcompare/difference_line.hpp"
#include "fcompare/piece_scan.hpp"
#include "fcompare/progress_line.hpp"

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
Verdict report_piece(Comparison& comparison, PieceScan& scan, const Piece& piece,
                     ReadResult& gave_out) {
    console::Console& console = comparison.console;
    for (std::uint64_t at = piece.equal_to; at < piece.gave_out_at;) {
        const Step& step = scan.read_step(piece, at);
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
    if (piece.gave_out_at == piece.end) return Verdict::GoOn;
    gave_out = piece.gave_out;
    return Verdict::GaveOut;
}

// Scans and reports up to the end, a stop, or a file that gave out, which is a failure.
Failure scanned(Comparison& comparison, PieceScan& scan) {
    console::Console& console = comparison.console;
    for (;;) {
        const Piece* piece = scan.ready_piece();
        // Also between pieces that are ready, so that the break key is never kept waiting; and
        // once more at the end, which ready_piece has then announced.
        console.watch_keys(scan.wake_fd(), piece != nullptr ? 0 : comparison.progress.wait_ms());
        comparison.progress.update(console, scan.compared_bytes());
        if (piece == nullptr) {
            if (scan.finished()) return {};
            continue;
        }
        ReadResult gave_out;
        switch (report_piece(comparison, scan, *piece, gave_out)) {
            case Verdict::GoOn:
                scan.release();
                break;
            case Verdict::ReadAgain:
                break;
            case Verdict::Stop:
                return {};
            case Verdict::GaveOut:
                if (gave_out.error != 0) return {gave_out.error, gave_out.place};
                // The file ended early: it shrank during the run.
                return failure_here(console::kReadBeyondEnd);
        }
    }
}

}  // namespace

Failure compare_files(console::Console& console, InputFile& file1, InputFile& file2,
                      std::uint64_t length) {
    Comparison comparison{console, offset_digits(length), ProgressLine(length)};
    PieceScan scan(file1, file2, length);
    Failure failure = scan.start();
    if (!failure) failure = scanned(comparison, scan);
    // Its workers are told to end before the program does; none is waited for. A failure to
    // let the wake-up go is the last call's, and the one reported, as for any call made on the
    // way to the error line.
    const Failure stopped = scan.stop();
    console.clear_status();
    return stopped ? stopped : failure;
}

}  // namespace fcompare
