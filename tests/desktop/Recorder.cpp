// Test-only stand-in for a program that the launchers start: it appends its command line and its
// working folder to the file named by VANTREL_RECORD_FILE, then ends. When VANTREL_RECORD_PROCESS_ID
// is set, its process id follows on a third line (a test can then see who still holds the process).
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char record[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VANTREL_RECORD_FILE", record, sizeof record)) return 2;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    // Several starts may race for the file: retry while another one holds it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE file = CreateFileA(record, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Sleep(20);
            continue;
        }
        char line[4 * MAX_PATH];
        int n = std::snprintf(line, sizeof line, "cmd=%s\ndir=%s\n", GetCommandLineA(), folder);
        if (n > 0 && n < static_cast<int>(sizeof line) && GetEnvironmentVariableA("VANTREL_RECORD_PROCESS_ID", nullptr, 0))
            n += std::snprintf(line + n, sizeof line - n, "pid=%lu\n", GetCurrentProcessId());
        if (n >= static_cast<int>(sizeof line)) n = static_cast<int>(sizeof line) - 1;  // cut, never past the buffer
        DWORD written = 0;
        if (n > 0) WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    return 3;
}
