// SPDX-License-Identifier: MIT
// hold_for_writing FILE: opens FILE for writing, as a program writing a log does (others may
// read it, and write it too), says "held" on its standard output, and keeps it open until its
// standard input ends.
#include <windows.h>

int wmain(int count, wchar_t** arguments) {
    if (count != 2) return 2;
    const HANDLE file = CreateFileW(arguments[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
    char rest[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &read, nullptr) &&
           read > 0) {
    }
    CloseHandle(file);
    return 0;
}
