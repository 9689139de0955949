/*
 * Finds driver libraries by file presence alone: nothing is loaded here, and an empty path stands
 * for not installed. The version query only narrows the answer for two of the three probes.
 */
#include "desktop/DriverProbes.h"

#include "desktop/ProgramFolders.h"
#include "settings/DriverChoice.h"

#include <windows.h>

KitString findDriverLibrary(const char* fileName) { return findFileIn({programFolder(), systemFolder()}, fileName); }

KitString getDriverLibraryPath(int id) {
    const char* library = getDriverLibrary(id);
    // Returned without a file check, unlike the search below, which gives an empty path for a
    // missing library.
    if (library == systemGlLibrary) return systemFolder() + systemGlLibrary;
    return findDriverLibrary(library);
}

bool isNT40Version(unsigned long major, unsigned long minor, unsigned long platform) {
    // Windows 95 also reports 4.0, so the platform must be compared too.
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

int hasVoodooDriver() { return findDriverLibrary(voodooGlLibrary).isEmpty() ? 0 : 1; }

int hasDirectXDriver() {
    if (findDriverLibrary(directXGlLibrary).isEmpty()) return 0;
    return isWindowsNT40() ? 0 : 1;
}

int hasReplacementDriver() {
    if (isWindowsNT40()) return 0;
    return findDriverLibrary(replacementGlLibrary).isEmpty() ? 0 : 1;
}
