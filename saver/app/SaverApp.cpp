/*
 * Carries one screen saver run from its command line to its exit code, and can restart the program
 * as an .exe copy. parseCommandLine comes before run, because run branches on the mode stored
 * there and an unset mode ends it with 0. Only the preview and saver modes open a window.
 */
#include "saver/app/SaverApp.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "desktop/Launchers.h"
#include "kit/KitErrors.h"
#include "saver/config/ConfigDialog.h"
#include "saver/fetch/SceneFetch.h"
#include "settings/DisplayMode.h"

const char* const saverWindowClass = "ScrClass";
const char* const previewWindowTitle = "VantrelPreview";
const char* const saverWindowTitle = "VantrelWindow";
const char* const saverMutexName = "Vantrel";

SaverApp* SaverApp::current = nullptr;

SaverApp::SaverApp(HINSTANCE programInstance) : instance(programInstance), settings(1) { current = this; }

SaverApp::~SaverApp() {
    // A later object may have taken over the pointer, so it is cleared only while it still refers
    // to this one.
    if (current == this) current = nullptr;
}

std::int32_t SaverApp::parseCommandLine(const char* commandLine) {
    window = nullptr;
    const SaverCommand command = parseSaverCommandLine(commandLine);
    mode = command.mode;
    // The foreground window is taken at once, before this program shows a window of its own.
    // Otherwise the number is widened to pointer size first, and 0 becomes a null parent.
    parentWindow = command.parentIsForeground
                       ? GetForegroundWindow()
                       : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(command.parentWindow));
    return mode;
}

int SaverApp::run() {
    // Whichever way the run ends, the desktop gets its own display mode back.
    struct RestoreDisplayMode {
        // The guard is a member, so on its own it would restore only when the application object
        // is destroyed. Modes that never armed it are unaffected.
        DisplayModeGuard& guard;
        ~RestoreDisplayMode() { guard.restore(); }
    } restoreDisplayMode{displayMode};
    director.runMode = SceneDirector::Saver;
    director.loadSettings(settings);
    setUpdateServer(settings.updateServer);
    // Must precede displayMode.change below, while the desktop still has its own mode.
    captureDesktopMode();
    director.scanScenes(KitString());

    switch (mode) {
    case ModeConfigure:
        runConfigDialog();
        // A download stopped as its dialog closed may still be deleting its files.
        waitForFetchWorkers();
        break;
    case ModePassword:
        break;
    case ModePreview:
        loadBuiltinWorld(builtinWorldResourceId);
        director.runMode = SceneDirector::Preview;
        break;
    case ModeSaver:
        // The built-in world stands in for a configured scene that does not load.
        offerBuiltinWorld(builtinWorldResourceId);
        director.loadSceneFile(director.sceneFile);
        // Only the saver itself switches the display; the preview and the dialog leave the
        // desktop's mode alone.
        if (director.switchMode)
            displayMode.change(1, director.displayBits, director.displayWidth, director.displayHeight);
        break;
    default:
        return 0;
    }

    if (mode == ModePreview || mode == ModeSaver) {
        try {
            createWindowAndLoop();
        } catch (const RWxmsg& e) {
            OutputDebugStringA("EXCEPTION - terminating: ");
            OutputDebugStringA(e.why());
            // Copied because the exception ends with this handler; other RWxmsg errors leave
            // lastRefusal as it was.
            if (const auto* r = dynamic_cast<const Refusal*>(&e)) director.lastRefusal = *r;
            // The result is 1 here too: only an unknown mode gives 0.
            return 1;
        } catch (...) {
            OutputDebugStringA("EXCEPTION - terminating...");
            return 1;
        }
    }
    if (mode != ModeSaver) return 1;
    // A null sound name stops a wave that is still playing.
    PlaySoundA(nullptr, nullptr, SND_PURGE);
    return 1;
}

void SaverApp::runConfigDialog() {
    ConfigDialog dialog(&settings, &director, instance, parentWindow);
    dialog.run();
}

void setScreenSaverRunning(BOOL running) {
    constexpr UINT screenSaverRunningAction = 97;  // SPI_SETSCREENSAVERRUNNING
    BOOL previous = FALSE;
    SystemParametersInfoA(screenSaverRunningAction, running, &previous, 0);
}

// ---- relaunch as an executable ---------------------------------------------------------------------

void relaunchAsExe() {
    // The running program itself, copied within its own folder: never a file of that name found
    // elsewhere on the search path.
    char program[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    const std::string target = relaunchTargetPath(program);
    // FALSE lets the copy replace one left by an earlier relaunch.
    if (!CopyFileA(program, target.c_str(), FALSE)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // This process carries on after the start; ending it is up to the caller.
    if (!startProgram(KitString(relaunchCommandLine(target).c_str()), nullptr)) MessageBeep(MB_ICONEXCLAMATION);
}
