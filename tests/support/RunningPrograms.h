// Which programs run now, for the Windows tests that must know when every program a launcher
// started has ended (a program started before is then either still running or gone).
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <cctype>
#include <string>

namespace testsupport {

// True while a process runs whose image is the file at imagePath (a Windows path, compared without
// regard to letter case). True as well when the processes cannot be listed.
inline bool programRuns(const std::string& imagePath) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = lower(imagePath);
    const std::string name = wanted.substr(wanted.find_last_of('\\') + 1);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return true;
    bool found = false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (lower(entry.szExeFile) != name) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;  // it ended meanwhile
        char path[MAX_PATH * 2] = {};
        DWORD size = sizeof path;
        found = QueryFullProcessImageNameA(process, 0, path, &size) && lower(std::string(path, size)) == wanted;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace testsupport
