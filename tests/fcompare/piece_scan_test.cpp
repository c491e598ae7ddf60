// SPDX-License-Identifier: MIT
#include "fcompare/piece_scan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fcompare {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kPiece = 4096;

// What a comparison is to show: the differing offsets in order, then where it stops early
// and with which code (none when it compares every byte).
struct Outcome {
    std::vector<std::uint64_t> differences;
    std::int64_t stopped_at = -1;
    int code = 0;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.differences.size() << " differences:";
    for (std::size_t at = 0; at < std::min<std::size_t>(outcome.differences.size(), 8); ++at) {
        *out << " " << outcome.differences[at];
    }
    *out << "; stopped at " << outcome.stopped_at << " with " << outcome.code;
}

// The one-byte-at-a-time answer: every differing byte below `length`, and an early end where
// the shorter file runs out before it (a read beyond the end).
Outcome byte_by_byte(const Bytes& a, const Bytes& b, std::uint64_t length) {
    Outcome outcome;
    for (std::uint64_t at = 0; at < length; ++at) {
        if (at >= a.size() || at >= b.size()) {
            outcome.stopped_at = static_cast<std::int64_t>(at);
            outcome.code = 100;
            break;
        }
        if (a[at] != b[at]) outcome.differences.push_back(at);
    }
    return outcome;
}

class TempFolder {
  public:
    explicit TempFolder(
        const std::filesystem::path& within = std::filesystem::temp_directory_path()) {
        std::string pattern = (within / "scan.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }

    InputFile file(const std::string& name, const Bytes& content) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return *InputFile::open(path).file;
    }

    // The file written out and dropped from memory, except from `kept_from` up to `kept_to`,
    // so that reading elsewhere must wait for the device. False where the system keeps it in
    // memory all the same (a folder in memory).
    bool drop_from_memory(const std::string& name, std::uint64_t kept_from,
                          std::uint64_t kept_to) const {
        const std::string path = (path_ / name).string();
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        // Read back without read-ahead, so that only the part kept comes back.
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        const std::uint64_t size = std::filesystem::file_size(path);
        kept_to = std::min(kept_to, size);
        if (kept_from < kept_to) {
            std::vector<char> kept(kept_to - kept_from);
            if (pread(fd, kept.data(), kept.size(), static_cast<off_t>(kept_from)) < 0) {
                ADD_FAILURE() << "cannot read " << path;
            }
        }
        const std::uint64_t dropped_at = kept_from == 0 ? kept_to : 0;
        const bool dropped = dropped_at >= size || !in_memory(fd, dropped_at);
        ::close(fd);
        return dropped;
    }

    // A file of `size` bytes that holds data only where `changes` put it.
    InputFile sparse_file(
        const std::string& name, std::uint64_t size,
        const std::vector<std::pair<std::uint64_t, unsigned char>>& changes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [offset, value] : changes) {
            file.seekp(static_cast<std::streamoff>(offset));
            file.put(static_cast<char>(value));
        }
        file.close();
        return *InputFile::open(path).file;
    }

    // A file of `size` bytes with patterned data only in `extents` ([from, to) pairs, whole
    // pages), then `changes` made to single bytes, in a hole or not.
    std::string laid_out(const std::string& name, std::uint64_t size,
                         const std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents,
                         const std::vector<std::uint64_t>& changes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [from, to] : extents) {
            file.seekp(static_cast<std::streamoff>(from));
            for (std::uint64_t at = from; at < to; ++at) file.put(static_cast<char>(at * 131 + 7));
        }
        for (const std::uint64_t place : changes) {
            file.seekg(static_cast<std::streamoff>(place));
            const int byte = file.get();
            file.seekp(static_cast<std::streamoff>(place));
            file.put(static_cast<char>(byte ^ 0x5A));
        }
        return path;
    }

    static Bytes content(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

  private:
    // Whether the page at `offset` is in memory.
    static bool in_memory(int fd, std::uint64_t offset) {
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const auto start = static_cast<off_t>(offset / page * page);
        void* map = mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, start);
        if (map == MAP_FAILED) return true;
        unsigned char resident = 1;
        const bool asked = mincore(map, page, &resident) == 0;
        munmap(map, page);
        return !asked || (resident & 1) != 0;
    }

    std::filesystem::path path_;
};

// Takes the pieces in order as the comparison does, reading again what follows a piece's
// equal part, with `pause` before each release, so that the workers run ahead while a piece is
// held.
// `during_first_wait`, when given, runs at the first difference as a key wait that blocked: the
// scan then goes on from the next byte, reading again.
Outcome scanned(const InputFile& one, const InputFile& two, std::uint64_t length, ScanShape shape,
                std::chrono::milliseconds pause = {},
                const std::function<void()>& during_first_wait = {}) {
    Outcome outcome;
    PieceScan scan(one, two, length, shape);
    EXPECT_EQ(scan.start().code, 0);
    bool waited = !during_first_wait;
    const auto stop = [&](std::uint64_t at, const ReadResult& gave_out) {
        outcome.stopped_at = static_cast<std::int64_t>(at);
        outcome.code = gave_out.error != 0 ? gave_out.error : 100;
        return outcome;
    };
    while (!scan.finished()) {
        const Piece* piece = scan.ready_piece();
        if (piece == nullptr) {
            pollfd wake{.fd = scan.wake_fd(), .events = POLLIN, .revents = 0};
            EXPECT_EQ(poll(&wake, 1, 10000), 1) << "no piece came";
            continue;
        }
        bool restarted = false;
        for (std::uint64_t at = piece->equal_to; at < piece->gave_out_at && !restarted;) {
            const Step& step = scan.read_step(*piece, at);
            for (std::size_t index = step.first_difference; index < step.count && !restarted;
                 index = next_difference(step, index + 1)) {
                outcome.differences.push_back(step.offset + index);
                if (!waited) {
                    during_first_wait();
                    scan.restart_from(step.offset + index + 1);
                    waited = restarted = true;
                }
            }
            if (restarted) break;
            if (step.count < step.wanted) return stop(step.offset + step.count, step.gave_out);
            at += step.count;
        }
        if (restarted) continue;
        if (piece->gave_out_at < piece->end) return stop(piece->gave_out_at, piece->gave_out);
        std::this_thread::sleep_for(pause);
        scan.release();
    }
    return outcome;
}

Bytes patterned(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<unsigned char>(at * 131 + 7);
    return bytes;
}

Bytes with_changes(Bytes bytes, const std::vector<std::size_t>& places) {
    for (const std::size_t place : places) {
        if (place < bytes.size()) bytes[place] ^= 0x5A;
    }
    return bytes;
}

Bytes dense_run(Bytes bytes, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to && at < bytes.size(); ++at) bytes[at] = ~bytes[at];
    return bytes;
}

struct Pair {
    const char* name;
    Bytes one;
    Bytes two;
    std::uint64_t length;  // as the dialogue gives it: the smaller size, unless a file shrank
};

std::vector<Pair> pairs() {
    const Bytes base = patterned(10 * kPiece + 123);
    const std::size_t end = base.size();
    return {
        {"empty", {}, {}, 0},
        {"one byte, equal", {7}, {7}, 1},
        {"one byte, differs", {7}, {8}, 1},
        {"piece less one", patterned(kPiece - 1),
         with_changes(patterned(kPiece - 1), {0, kPiece - 2}), kPiece - 1},
        {"one piece", patterned(kPiece), with_changes(patterned(kPiece), {kPiece - 1}), kPiece},
        {"piece and one", patterned(kPiece + 1), with_changes(patterned(kPiece + 1), {kPiece}),
         kPiece + 1},
        {"identical", base, base, end},
        {"at piece borders", base,
         with_changes(base, {kPiece - 1, kPiece, 2 * kPiece - 1, 2 * kPiece, 9 * kPiece}), end},
        {"in the last byte", base, with_changes(base, {end - 1}), end},
        {"dense run across borders", base, dense_run(base, kPiece - 300, 3 * kPiece + 300), end},
        {"every byte", base, dense_run(base, 0, end), end},
        {"second file longer", base, with_changes(patterned(end + 5000), {17, end - 1, end}), end},
        {"first file ends early in a later piece",
         Bytes(base.begin(), base.begin() + 7 * kPiece + 9),
         with_changes(base, {5, 7 * kPiece + 8, 7 * kPiece + 9}), end},
        {"second file ends early in the first piece", with_changes(base, {1}),
         Bytes(base.begin(), base.begin() + 100), end},
        {"both end early, the first sooner", Bytes(base.begin(), base.begin() + 3 * kPiece),
         Bytes(base.begin(), base.begin() + 4 * kPiece), end},
    };
}

// Thread counts, slots and reads within a piece that put the borders in different places.
const ScanShape kShapes[] = {
    {.piece = kPiece, .step = 512, .threads = 1, .ahead_per_thread = 2},
    {.piece = kPiece, .step = kPiece, .threads = 1, .ahead_per_thread = 1},
    {.piece = kPiece, .step = 1000, .threads = 3, .ahead_per_thread = 2},
    {.piece = kPiece, .step = 512, .threads = 8, .ahead_per_thread = 2},
};

TEST(PieceScan, AgreesWithTheByteByByteAnswer) {
    const TempFolder folder;
    for (const Pair& pair : pairs()) {
        const InputFile one = folder.file("one", pair.one);
        const InputFile two = folder.file("two", pair.two);
        const Outcome expected = byte_by_byte(pair.one, pair.two, pair.length);
        for (const ScanShape& shape : kShapes) {
            EXPECT_EQ(scanned(one, two, pair.length, shape), expected)
                << pair.name << ", " << shape.threads << " threads";
        }
    }
}

// A folder whose files live on a device: the build tree the test runs in (the temporary folder
// may lie in memory), or /var/tmp where the checkout itself does.
std::filesystem::path folder_on_a_device() {
    const std::filesystem::path here = std::filesystem::current_path();
    struct statfs kind {};
    const bool in_memory = statfs(here.c_str(), &kind) == 0 &&
                           (kind.f_type == TMPFS_MAGIC || kind.f_type == RAMFS_MAGIC);
    return in_memory ? std::filesystem::path("/var/tmp") : here;
}

// Reads from the device go piece by piece in turn, and back side by side where memory holds
// the files again: the answer is the same.
TEST(PieceScan, AgreesWithTheByteByByteAnswerWhereTheFilesMustComeFromTheDevice) {
    const TempFolder folder(folder_on_a_device());
    // What stays in memory: nothing, the first pieces, the last pieces.
    struct Kept {
        const char* name;
        std::uint64_t from;
        std::uint64_t to;
    };
    const Kept kKept[] = {{"nothing", 0, 0},
                          {"the first three pieces", 0, 3 * kPiece},
                          {"from the seventh piece on", 6 * kPiece, UINT64_MAX}};
    for (const Pair& pair : pairs()) {
        const Outcome expected = byte_by_byte(pair.one, pair.two, pair.length);
        for (const Kept& kept : kKept) {
            for (const ScanShape& shape : kShapes) {
                const InputFile one = folder.file("one", pair.one);
                const InputFile two = folder.file("two", pair.two);
                if (!folder.drop_from_memory("one", kept.from, kept.to) ||
                    !folder.drop_from_memory("two", kept.from, kept.to)) {
                    GTEST_SKIP() << "this folder keeps its files in memory";
                }
                EXPECT_EQ(scanned(one, two, pair.length, shape), expected)
                    << pair.name << ", kept " << kept.name << ", " << shape.threads << " threads";
            }
        }
    }
}

// The workers pass the last equal pieces on themselves, so the end can come between the
// caller's check for it and its look for a piece: that look must still leave `wake` readable,
// or the caller waits for a wake-up that never comes.
TEST(PieceScan, AnEndThatCameBeforeTheCallerLookedWakesItAtOnce) {
    const TempFolder folder;
    const Bytes bytes = patterned(10 * kPiece);
    const InputFile one = folder.file("one", bytes);
    const InputFile two = folder.file("two", bytes);
    for (const ScanShape& shape : kShapes) {
        PieceScan scan(one, two, bytes.size(), shape);
        EXPECT_EQ(scan.start().code, 0);
        while (!scan.finished()) std::this_thread::yield();
        EXPECT_EQ(scan.ready_piece(), nullptr);
        pollfd wake{.fd = scan.wake_fd(), .events = POLLIN, .revents = 0};
        EXPECT_EQ(poll(&wake, 1, 0), 1) << shape.threads << " threads";
    }
}

TEST(PieceScan, AnEarlyEndComesAfterEveryDifferenceBeforeItWhileTheWorkersRunAhead) {
    const TempFolder folder;
    const Bytes base = patterned(40 * kPiece);
    const Bytes shorter(base.begin(), base.begin() + 30 * kPiece + 77);
    const InputFile one = folder.file("one", with_changes(base, {3, kPiece + 1, 29 * kPiece}));
    const InputFile two = folder.file("two", shorter);
    const ScanShape shape{.piece = kPiece, .step = kPiece, .threads = 4, .ahead_per_thread = 2};
    const Outcome outcome = scanned(one, two, base.size(), shape, std::chrono::milliseconds(2));
    EXPECT_EQ(outcome, (Outcome{{3, kPiece + 1, 29 * kPiece}, 30 * kPiece + 77, 100}));
}

TEST(PieceScan, HolesCompareAsZerosAgainstHolesAndData) {
    const TempFolder folder;
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::uint64_t size = 8 * kMiB;
    const InputFile one = folder.sparse_file("one", size, {{5, 0xAA}, {3 * kMiB, 0x01}});
    const InputFile two = folder.sparse_file("two", size, {{3 * kMiB + 1, 0x02}, {size - 1, 0}});
    const InputFile zeros = folder.file("zeros", Bytes(size));
    const Outcome expected{{5, 3 * kMiB, 3 * kMiB + 1}};
    EXPECT_EQ(scanned(one, two, size, {}), expected);
    EXPECT_EQ(scanned(one, zeros, size, {}), (Outcome{{5, 3 * kMiB}}));
    // A hole running to a file's end that is shorter than the comparison: an early end.
    const InputFile cut = folder.sparse_file("cut", 2 * kMiB + 9, {{7, 0xEE}});
    EXPECT_EQ(scanned(one, cut, size, {}), (Outcome{{5, 7}, 2 * kMiB + 9, 100}));
}

// Pieces cut where either file's data begins or ends: pieces of 64 KiB read in steps of 16 KiB,
// extents that begin and end inside them.
constexpr ScanShape kHoleShapes[] = {
    {.piece = 64 << 10, .step = 16 << 10, .threads = 1, .ahead_per_thread = 1},
    {.piece = 64 << 10, .step = 16 << 10, .threads = 1, .ahead_per_thread = 2},
    {.piece = 64 << 10, .step = 16 << 10, .threads = 4, .ahead_per_thread = 2},
};

struct Layout {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    std::vector<std::uint64_t> changes;
};

TEST(PieceScan, HolesAndDataAgreeWithWhatTheFilesHold) {
    constexpr std::uint64_t kKiB = 1 << 10;
    constexpr std::uint64_t kSize = 1024 * kKiB;
    const std::pair<std::uint64_t, std::uint64_t> inside{20 * kKiB, 100 * kKiB};
    const std::pair<std::uint64_t, std::uint64_t> later{300 * kKiB, 308 * kKiB};
    struct Case {
        const char* name;
        Layout one;
        Layout two;
    };
    const Case cases[] = {
        {"hole against hole, the first and last byte differ", {}, {{}, {0, kSize - 1}}},
        {"hole against data", {}, {{inside}, {}}},
        {"data against hole", {{inside, later}, {}}, {}},
        {"extents that overlap in part", {{inside}, {}}, {{{60 * kKiB, 200 * kKiB}}, {}}},
        {"the same extents, differences at their edges and in a hole",
         {{inside, later}, {}},
         {{inside, later},
          {inside.first, inside.second - 1, later.first, later.second - 1, inside.second,
           kSize - 1}}},
        {"data from the start against data to the end",
         {{{0, 200 * kKiB}}, {0}},
         {{{900 * kKiB, kSize}}, {kSize - 1}}},
    };
    const TempFolder folder;
    for (const Case& pair : cases) {
        const std::string path1 = folder.laid_out("one", kSize, pair.one.extents, pair.one.changes);
        const std::string path2 = folder.laid_out("two", kSize, pair.two.extents, pair.two.changes);
        const Outcome expected =
            byte_by_byte(TempFolder::content(path1), TempFolder::content(path2), kSize);
        const InputFile one = *InputFile::open(path1).file;
        const InputFile two = *InputFile::open(path2).file;
        for (const ScanShape& shape : kHoleShapes) {
            EXPECT_EQ(scanned(one, two, kSize, shape), expected)
                << pair.name << ", " << shape.threads << " threads";
        }
    }
}

// Data written into a hole and a hole punched into data while the caller waits: from the next
// byte on, the answer is what the files hold then.
TEST(PieceScan, AfterAWaitWhatTheFilesHoldThenCounts) {
    constexpr std::uint64_t kKiB = 1 << 10;
    constexpr std::uint64_t kSize = 1024 * kKiB;
    const std::pair<std::uint64_t, std::uint64_t> data{200 * kKiB, 400 * kKiB};
    const TempFolder folder;
    for (const ScanShape& shape : kHoleShapes) {
        const std::string path1 = folder.laid_out("one", kSize, {data}, {0});
        const std::string path2 = folder.laid_out("two", kSize, {}, {});
        const InputFile one = *InputFile::open(path1).file;
        const InputFile two = *InputFile::open(path2).file;
        const auto change = [&] {
            const int fd = ::open(path1.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                static_cast<off_t>(data.first),
                                static_cast<off_t>(data.second - data.first)),
                      0);
            const unsigned char byte = 0x77;
            EXPECT_EQ(pwrite(fd, &byte, 1, 700 * kKiB), 1);
            ::close(fd);
        };
        EXPECT_EQ(scanned(one, two, kSize, shape, {}, change), (Outcome{{0, 700 * kKiB}}))
            << shape.threads << " threads";
    }
}

}  // namespace
}  // namespace fcompare
