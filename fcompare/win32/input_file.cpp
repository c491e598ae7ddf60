// SPDX-License-Identifier: MIT
// The files on Windows: opened by their Unicode names, shared with every other program, so that
// one held open for writing can be compared; read at offsets with overlapped reads, which let
// the scan's threads read one handle side by side. A handle is kept in the int a descriptor
// takes on Linux: kernel handles keep to 32 bits on 64-bit Windows.

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "fcompare/input_file.hpp"

namespace fcompare {
namespace {

HANDLE handle_of(int fd) { return LongToHandle(fd); }

int error_code() { return static_cast<int>(GetLastError()); }

// The name typed, in UTF-8, as Windows takes names; empty for bytes that are no UTF-8.
std::wstring wide_name(const std::string& name) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                            static_cast<int>(name.size()), wide.data(), size);
    }
    return wide;
}

// Whether the handle is a file on a disk (no directory, pipe or character device such as CON
// or NUL), and then what it is, in `information`.
bool is_file(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileType(file) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(file, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file's size, or -1 with the error left for GetLastError.
std::int64_t size_of(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) != 0 ? size.QuadPart : -1;
}

// The event a thread's reads wait on: each thread's own, so that threads reading the same file
// at once never take each other's completion; made once, as a thread reads step after step.
// It goes with the process: the scan's threads are few and last for the run.
HANDLE completion_event() {
    thread_local const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

}  // namespace

Opened InputFile::open(const std::string& name) {
    const std::wstring wide = wide_name(name);
    if (wide.empty()) return {};
    // A name of no file, a directory's among them, is asked for again before it is opened.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    const HANDLE file = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    // What was opened is checked again: the name may have changed hands in between.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!is_file(file, information)) {
        CloseHandle(file);
        return {};
    }
    // A file is its volume and its index there, whatever name it was opened by.
    const Identity identity{
        .device = information.dwVolumeSerialNumber,
        .inode = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow,
        .disk = 0};
    return {.file = InputFile(HandleToLong(file), false, identity), .failure = {}};
}

InputFile::~InputFile() {
    if (fd_ != -1) CloseHandle(handle_of(fd_));
}

Failure InputFile::size(std::uint64_t& size) {
    const std::int64_t bytes = size_of(handle_of(fd_));
    if (bytes < 0) return {error_code(), __builtin_return_address(0)};
    size = static_cast<std::uint64_t>(bytes);
    return {};
}

// Windows cannot be asked for what memory holds alone: every read is taken as one from memory,
// and the workers read side by side.
ReadResult FileReader::read_cached(unsigned char* buffer, std::size_t count,
                                   std::uint64_t offset) const {
    return read(buffer, count, offset, 0, __builtin_return_address(0));
}

ReadResult FileReader::read(unsigned char* buffer, std::size_t count, std::uint64_t offset, int,
                            const void* caller) const {
    ReadResult result;
    const HANDLE done = completion_event();
    if (done == nullptr) {
        return {.count = 0, .error = error_code(), .place = caller, .needs_device = false};
    }
    while (result.count < count) {
        const std::uint64_t at = offset + result.count;
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        place.hEvent = done;
        const auto wanted =
            static_cast<DWORD>(std::min<std::size_t>(count - result.count, 1u << 30));
        DWORD got = 0;
        if (ReadFile(handle_of(fd_), buffer + result.count, wanted, nullptr, &place) == 0 &&
            GetLastError() != ERROR_IO_PENDING) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            result.error = error_code();
            result.place = caller;
            break;
        }
        if (GetOverlappedResult(handle_of(fd_), &place, &got, TRUE) == 0) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            result.error = error_code();
            result.place = caller;
            break;
        }
        if (got == 0) break;
        result.count += got;
    }
    return result;
}

// Windows takes no advice on how far to read ahead for a handle: the system's own read-ahead,
// asked for by the sequential scan the file was opened for, is all there is.
void FileReader::advise_read_ahead(bool) const {}

void FileReader::read_ahead(std::uint64_t, std::size_t) const {}

std::uint64_t FileReader::data_from(std::uint64_t offset) const {
    if (holes_unknown_.load(std::memory_order_relaxed)) return offset;
    const HANDLE file = handle_of(fd_);
    const std::int64_t end = size_of(file);
    if (end < 0 || offset >= static_cast<std::uint64_t>(end)) return offset;
    FILE_ALLOCATED_RANGE_BUFFER asked{};
    asked.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    asked.Length.QuadPart = end - static_cast<LONGLONG>(offset);
    // The first range is all that is wanted: a full buffer (ERROR_MORE_DATA) holds it as well.
    FILE_ALLOCATED_RANGE_BUFFER first{};
    DWORD returned = 0;
    OVERLAPPED place{};
    place.hEvent = completion_event();
    if (place.hEvent == nullptr) return offset;
    BOOL asked_well = DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked,
                                      &first, sizeof first, nullptr, &place);
    if (asked_well == 0 && GetLastError() == ERROR_IO_PENDING) {
        asked_well = GetOverlappedResult(file, &place, &returned, TRUE);
    } else if (asked_well != 0) {
        asked_well = GetOverlappedResult(file, &place, &returned, FALSE);
    }
    const bool more = asked_well == 0 && GetLastError() == ERROR_MORE_DATA;
    if (asked_well == 0 && !more) {
        // A file system that cannot tell its holes: the file is read whole, its holes as zeros.
        holes_unknown_.store(true, std::memory_order_relaxed);
        return offset;
    }
    // No data from here on: a hole up to the end.
    if (returned < sizeof first && !more) return static_cast<std::uint64_t>(end);
    return std::max(offset, static_cast<std::uint64_t>(first.FileOffset.QuadPart));
}

Failure InputFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (CloseHandle(handle_of(fd)) == 0) return {error_code(), __builtin_return_address(0)};
    return {};
}

}  // namespace fcompare
