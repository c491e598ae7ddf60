// SPDX-License-Identifier: MIT
#include "fcompare/comparison.hpp"

#include <algorithm>

#include "console/runtime_error.hpp"
#include "fcompare/difference_line.hpp"
#include "fcompare/piece_scan.hpp"
#include "fcompare/progress_line.hpp"
#include "fcompare/scan_memory.hpp"

namespace fcompare {
namespace {

enum class Verdict { GoOn, ReadAgain, Stop, Failed };

struct Comparison {
    console::Console& console;
    int digits;
    ProgressLine progress;
};

// What a piece that ended short comes to: the failed read of the file that gave out first, or,
// where none failed, a file that ended early because it shrank during the run.
Failure gave_out(const ReadResult& read) {
    if (read.error != 0) return {read.error, read.place};
    return failure_here(console::kReadBeyondEnd);
}

// Shows each difference in the piece and waits for a key after each. A piece that ends short,
// or a terminal that fails, leaves its failure in `failure`.
Verdict report_piece(Comparison& comparison, PieceScan& scan, const Piece& piece,
                     Failure& failure) {
    console::Console& console = comparison.console;
    for (std::uint64_t at = piece.equal_to; at < piece.gave_out_at;) {
        const Step& step = scan.read_step(piece, at);
        for (std::size_t index = step.first_difference; index < step.count;
             index = next_difference(step, index + 1)) {
            // Keys typed ahead answer at once: only a real wait gives a file time to change.
            // Asked before the line shows, so that a key typed in answer to it never counts.
            bool typed_ahead = false;
            failure = console.keys_waiting(typed_ahead);
            if (!failure) {
                failure = console.write(difference_line(step.offset + index, step.bytes1[index],
                                                        step.bytes2[index], comparison.digits));
            }
            console::Key key;
            if (!failure) failure = console.wait_key(key);
            if (failure) return Verdict::Failed;
            if (key.is_enter()) return Verdict::Stop;
            failure = console.end_line();
            if (failure) return Verdict::Failed;
            comparison.progress.restart();
            // What was read before the wait may no longer be what the files hold.
            if (!typed_ahead) {
                scan.restart_from(step.offset + index + 1);
                return Verdict::ReadAgain;
            }
        }
        if (step.count < step.wanted) {
            failure = gave_out(step.gave_out);
            return Verdict::Failed;
        }
        at += step.count;
    }
    if (piece.gave_out_at == piece.end) return Verdict::GoOn;
    failure = gave_out(piece.gave_out);
    return Verdict::Failed;
}

// Scans and reports up to the end, a stop, or a failure: a file that gave out or a terminal
// that failed.
Failure scanned(Comparison& comparison, PieceScan& scan) {
    console::Console& console = comparison.console;
    for (;;) {
        const Piece* piece = scan.ready_piece();
        // Also between pieces that are ready, so that the break key is never kept waiting; and
        // once more at the end, which ready_piece has then announced.
        if (const Failure failure = console.watch_keys(
                scan.wake_fd(), piece != nullptr ? 0 : comparison.progress.wait_ms())) {
            return failure;
        }
        if (const Failure failure = comparison.progress.update(console, scan.compared_bytes())) {
            return failure;
        }
        if (piece == nullptr) {
            if (scan.finished()) return {};
            continue;
        }
        Failure failure;
        switch (report_piece(comparison, scan, *piece, failure)) {
            case Verdict::GoOn:
                scan.release();
                break;
            case Verdict::ReadAgain:
                break;
            case Verdict::Stop:
                return {};
            case Verdict::Failed:
                return failure;
        }
    }
}

}  // namespace

Failure compare_files(console::Console& console, InputFile& file1, InputFile& file2,
                      std::uint64_t length) {
    Comparison comparison{console, offset_digits(length), ProgressLine(length)};
    // Read ahead no further than the memory at hand holds, so that nothing is read twice.
    const std::uint64_t read_ahead =
        std::max(read_ahead_of(file1.device()), read_ahead_of(file2.device()));
    PieceScan scan(file1, file2, length, shape_within(memory_at_hand(), read_ahead));
    Failure failure = scan.start();
    if (!failure) failure = scanned(comparison, scan);
    // Its workers are told to end before the program does, and the status leaves the screen,
    // whatever failed; none is waited for. A failure to let the wake-up go or to take the
    // status away is the last call's, and the one reported, as for any call made on the way
    // to the error line.
    const Failure stopped = scan.stop();
    if (const Failure cleared = console.clear_status()) return cleared;
    return stopped ? stopped : failure;
}

}  // namespace fcompare
