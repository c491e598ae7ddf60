// SPDX-License-Identifier: MIT
#include "fcompare/step_compare.hpp"

#include <algorithm>
#include <cstring>

#include "fcompare/first_difference.hpp"

namespace fcompare {
namespace {

// Reads the rest of a step from one file: what memory holds, then the remainder from the device.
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

std::size_t next_difference(const Step& step, std::size_t from) {
    if (from >= step.count) return step.count;
    return from + first_difference(step.bytes1 + from, step.bytes2 + from, step.count - from);
}

// Each part takes whole pages, so that the second one starts on a page boundary too.
StepBuffers::StepBuffers(std::size_t step)
    : part_(whole_pages(step)), memory_(2 * part_), zeroed_{0, 0} {}

const unsigned char* StepBuffers::zeros(int file, std::size_t count) {
    unsigned char* const bytes = memory_.data() + file * part_;
    if (zeroed_[file] < count) {
        std::memset(bytes + zeroed_[file], 0, count - zeroed_[file]);
        zeroed_[file] = count;
    }
    return bytes;
}

// Reads both files each step, the first one first, as the one-chunk-each program did, so that
// the file that gives out first is the one named.
Step compare_step(const FileReader (&files)[2], bool hole1, bool hole2, StepBuffers& buffers,
                  std::uint64_t offset, std::size_t count, bool memory_only) {
    Step step;
    step.offset = offset;
    step.wanted = count;
    const bool hole[2] = {hole1, hole2};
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

}  // namespace fcompare
