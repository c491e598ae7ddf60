// SPDX-License-Identifier: MIT
// console_child CODE_FILE TRIGGER PROGRAM: runs PROGRAM in this console and writes its exit code,
// in decimal, into CODE_FILE once it has ended, as cmd's %ERRORLEVEL% would show it: under Wine
// the status a Unix shell sees of a console program is not always the program's. TRIGGER "-" is
// none; otherwise, once the file TRIGGER exists, the console's processes get a Ctrl-C event,
// which comes to the program as Ctrl-Break's does, a control event. The trigger is watched by the
// folder's change notification, not by time. Ctrl-Break itself cannot be sent under Wine: Wine 8
// refuses it, and Wine 10 ends the console's processes on it without asking their handlers.
#include <windows.h>

#include <string>

namespace {

BOOL WINAPI stays(DWORD) { return TRUE; }

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void break_once_there(const wchar_t* trigger, HANDLE child) {
    const HANDLE changes = FindFirstChangeNotificationW(L".", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    const HANDLE waited[] = {child, changes};
    while (!exists(trigger)) {
        const DWORD woken = WaitForMultipleObjects(2, waited, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) return;
        FindNextChangeNotification(changes);
    }
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool write_code(const wchar_t* path, DWORD code) {
    const std::string text = std::to_string(code) + "\n";
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    return CloseHandle(file) && whole;
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    if (count != 4) return 2;
    const wchar_t* code_file = arguments[1];
    const wchar_t* trigger = arguments[2];
    SetConsoleCtrlHandler(stays, TRUE);
    std::wstring command = std::wstring(L"\"") + arguments[3] + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 3;
    }
    if (std::wstring(trigger) != L"-") break_once_there(trigger, started.hProcess);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    return write_code(code_file, code) ? 0 : 4;
}
