// The screen saver's entry point: one instance at a time (the game takes the same mutex), the run
// mode from the command line, the hand-over to an executable copy when the OpenGL replacement
// library is installed, and the system's screen-saver-running flag around a full-screen run.
#include <windows.h>

#include <memory>

#include "desktop/DriverProbes.h"
#include "engine/game/GameClasses.h"
#include "kit/KitErrors.h"
#include "saver/app/SaverApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, saverMutexName);
    if (GetLastError() != 0) {
        if (mutex) CloseHandle(mutex);
        return 1;
    }

    // Every stored class the worlds may hold, before anything is read.
    registerGameClasses();

    const char* commandLine = GetCommandLineA();
    auto app = std::make_unique<SaverApp>(instance);
    app->parseCommandLine(commandLine);
    app->startedAsScr = namesScreenSaverFile(commandLine) ? 1 : 0;

    if (app->mode == ModeSaver && app->startedAsScr && hasReplacementDriver()) {
        CloseHandle(mutex);
        relaunchAsExe();
        Sleep(200);
        return 0;
    }

    if (app->mode == ModeSaver) setScreenSaverRunning(TRUE);
    try {
        app->run();
    } catch (const RWxmsg& e) {
        OutputDebugStringA(e.why());  // why the run ended, for a debugger
    } catch (...) {
    }
    if (app->mode == ModeSaver) setScreenSaverRunning(FALSE);

    CloseHandle(mutex);
    app.reset();
    return 0;
}
