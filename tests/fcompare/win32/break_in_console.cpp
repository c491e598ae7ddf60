// SPDX-License-Identifier: MIT
// break_in_console TRIGGER PROGRAM: runs PROGRAM in this console and, once the file TRIGGER
// exists, sends the console's processes Ctrl-Break, as the key does; ends with PROGRAM's exit
// code. The trigger is watched by the folder's change notification, not by time. A console that
// cannot send Ctrl-Break (Wine's sends Ctrl-C alone) gets Ctrl-C sent instead, which comes to
// the program as a control event as well.
#include <windows.h>

#include <string>

namespace {

BOOL WINAPI stays(DWORD) { return TRUE; }

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int wmain(int count, wchar_t** arguments) {
    if (count != 3) return 2;
    const wchar_t* trigger = arguments[1];
    SetConsoleCtrlHandler(stays, TRUE);
    std::wstring command = std::wstring(L"\"") + arguments[2] + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 3;
    }
    const HANDLE changes = FindFirstChangeNotificationW(L".", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    const HANDLE waited[] = {started.hProcess, changes};
    while (!exists(trigger)) {
        const DWORD woken = WaitForMultipleObjects(2, waited, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) break;
        FindNextChangeNotification(changes);
    }
    if (exists(trigger) && !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    return static_cast<int>(code);
}
