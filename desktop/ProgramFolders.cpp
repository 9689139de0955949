/*
 * Turns the system's folder answers into paths that a file name can follow directly, with an empty
 * string for failure. findFileIn relies on both: it joins folder and name as they are, and
 * skipping empty folders keeps a failed lookup from becoming a search of the current folder.
 */
#include "desktop/ProgramFolders.h"

#include <windows.h>

namespace {

// A folder name returned by the system, with a trailing backslash; empty when the call failed or
// the name did not fit.
KitString folderWithSlash(const char* buffer, UINT length) {
    if (length == 0 || length >= MAX_PATH) return KitString();
    KitString folder(buffer, length);
    // A root such as "C:\" already ends in a backslash; "C:\Windows" gains one.
    if (folder[folder.length() - 1] != '\\') folder += '\\';
    return folder;
}

}  // namespace

KitString programFolder() {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return KitString();
    const KitString path(buffer, n);
    std::size_t slash = path.last('\\');
    // Keeps the backslash: "C:\Games\a.exe" has it at index 8, so nine characters remain.
    return slash == KitString::npos ? KitString() : path.subString(0, slash + 1);
}

KitString windowsFolder() {
    char buffer[MAX_PATH + 1] = {};
    return folderWithSlash(buffer, GetWindowsDirectoryA(buffer, MAX_PATH));
}

KitString systemFolder() {
    char buffer[MAX_PATH + 1] = {};
    return folderWithSlash(buffer, GetSystemDirectoryA(buffer, MAX_PATH));
}

bool isFile(const KitString& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

KitString findFileIn(std::initializer_list<KitString> folders, const char* name) {
    for (const KitString& folder : folders) {
        if (folder.isEmpty()) continue;
        KitString path = folder + name;
        if (isFile(path)) return path;
    }
    return KitString();
}
