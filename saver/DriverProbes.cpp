/*
 * Tells which OpenGL libraries are present by looking for their files on disk; nothing is loaded
 * here. A search tries the program's own folder and then the system folder, and an empty path
 * means not found. The probes at the end reduce that to 0 or 1, and two of them also answer 0 on
 * Windows NT 4.0.
 */
#include "saver/DriverProbes.h"

#include "saver/DriverChoice.h"

#include <windows.h>

namespace {

// Keeps the trailing backslash, so a file name can be appended directly: "C:\a\b.exe" gives
// "C:\a\".
KitString folderOf(const KitString& path) {
    std::size_t slash = path.last('\\');
    return slash == KitString::npos ? KitString() : path.subString(0, slash + 1);
}

KitString programFolder() {
    char buffer[MAX_PATH + 1] = {};
    // A length of MAX_PATH means the path was cut short, so it counts as unknown.
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return KitString();
    return folderOf(KitString(buffer, n));
}

KitString systemFolder() {
    char buffer[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return KitString();
    KitString folder(buffer, n);
    // The system adds a trailing backslash only when the folder is a drive's root.
    if (folder[folder.length() - 1] != '\\') folder += '\\';
    return folder;
}

bool isFile(const KitString& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

KitString findDriverLibrary(const char* fileName) {
    for (const KitString& folder : {programFolder(), systemFolder()}) {
        if (folder.isEmpty()) continue;
        KitString path = folder + fileName;
        if (isFile(path)) return path;
    }
    return KitString();
}

KitString getDriverLibraryPath(int id) {
    const char* library = getDriverLibrary(id);
    // Compares pointers, not text. The system library skips the search, so a copy in the program's
    // folder is not chosen.
    if (library == systemGlLibrary) return systemFolder() + systemGlLibrary;
    return findDriverLibrary(library);
}

bool isNT40Version(unsigned long major, unsigned long minor, unsigned long platform) {
    return major == 4 && minor == 0 && platform == VER_PLATFORM_WIN32_NT;
}

bool isWindowsNT40() {
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the size is set first.
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the short version record");
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    if (!GetVersionExA(&version)) return false;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return isNT40Version(version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId);
}

int hasVoodooDriver() {
    return findDriverLibrary(voodooGlLibrary).isEmpty() ? 0 : 1;
}

int hasDirectXDriver() {
    if (findDriverLibrary(directXGlLibrary).isEmpty()) return 0;
    return isWindowsNT40() ? 0 : 1;
}

int hasReplacementDriver() {
    if (isWindowsNT40()) return 0;
    return findDriverLibrary(replacementGlLibrary).isEmpty() ? 0 : 1;
}
