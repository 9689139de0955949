// KorvaLauncher: starts the stand-alone game as a new or resumed game and edits its settings. One
// launcher runs at a time; a second one ends at once. The program's result is always 1.
#include <windows.h>

#include "launcher/LauncherDialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Held until the process ends.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "KorvaLauncher");
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    LauncherDialog dialog(instance, nullptr);
    dialog.run();
    return 1;
}
