// The game's entry point: one instance at a time (the screen saver takes the same mutex), the
// settings and the world of the command line, the window, and the loop that has a frame drawn
// whenever no message waits and the game is not paused, playing the sounds of each frame's outcome.
#include <windows.h>

#include "desktop/MessageQueue.h"
#include "engine/game/GameClasses.h"
#include "game/GameProgram.h"
#include "game/GameSounds.h"
#include "kit/KitErrors.h"
#include "settings/DisplayMode.h"

// In this order: the director (with the renderer and the input), the sound device, the settings,
// the frame thread.
SceneDirector gameDirector;
QmdxSoundDevice gameSound(linkedQmdx());
SaverSettings gameSettings(0);
FrameThread gameFrames;

GameWindowState gameWindowState;

namespace {

bool registerWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = gamewindow::kClassStyle;
    windowClass.lpfnWndProc = gameWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(gamewindow::kIconId));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszMenuName = gamewindow::kClassName;
    windowClass.lpszClassName = gamewindow::kClassName;
    return RegisterClassA(&windowClass) != 0;
}

HWND createGameWindow(HINSTANCE instance) {
    const int fullScreen = gameSettings.isFullScreen();
    const gamewindow::WindowSize size =
        gamewindow::windowSize(fullScreen, gameSettings.width, gameSettings.height, GetSystemMetrics(SM_CYCAPTION));
    return CreateWindowExA(0, gamewindow::kClassName, gamewindow::kTitle, gamewindow::windowStyle(fullScreen), 0, 0,
                           size.width, size.height, nullptr, nullptr, instance, nullptr);
}

// Messages first; a frame when none waits; a 100 ms sleep while paused. Ends at WM_QUIT or on any
// exception of a frame or its sounds. Between loop turns no job runs: the director is free.
void runLoop() {
    for (;;) {
        if (!dispatchWaitingMessages()) return;
        try {
            // Without a context (the pixel format was refused) there is nothing to draw into.
            if (gameDirector.paused || !gameWindowState.glContext) {
                Sleep(100);
                continue;
            }
            gameFrames.onFrameThread([] { gameDirector.frame(); });
            // The sounds stay on this thread, played from the frame's flags once it has returned.
            playFrameSounds(gameSound, gameDirector, gameWindowState.window);
        } catch (const Refusal& r) {
            gameDirector.lastRefusal = r;  // the director keeps why, as for a world it refused itself
            return;
        } catch (...) {
            return;
        }
    }
}

// Puts the desktop's mode back on every way out once it may have been switched.
class DisplayModeRestorer {
public:
    ~DisplayModeRestorer() { restoreSwitchedDisplayMode(); }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, gamewindow::kMutexName);
    if (GetLastError() != 0) {
        // The screen saver or another game runs: end at once, no window, no message.
        if (mutex) CloseHandle(mutex);
        return 0;
    }
    // Every stored class a world may hold, before anything is read.
    registerGameClasses();

    captureDesktopMode();
    gameDirector.runMode = SceneDirector::Game;
    gameDirector.loadSettings(gameSettings);
    // A missing or unreadable world leaves an empty scene; the game runs on.
    gameDirector.loadSceneFile(gamewindow::scenePathFromCommandLine(commandLine));
    // A game run never moves on to another level: Escape stores this one.
    gameWindowState.runLevelIndex = gameDirector.levelIndex;

    if (!registerWindowClass(instance)) return 0;
    DisplayModeRestorer restorer;
    switchDisplayMode();
    // The frame thread ends with the loop, whichever way the loop ends.
    gameFrames.start();
    struct StopFrames {
        ~StopFrames() { gameFrames.stop(); }
    } stopFrames;
    HWND window = createGameWindow(instance);
    if (!window) return 0;
    gameWindowState.window = window;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetForegroundWindow(window);
    gameFrames.whenDirectorFree([] { gameDirector.input.enable(); });
    gameWindowState.savedCursor = SetCursor(nullptr);

    runLoop();

    restoreSwitchedDisplayMode();
    SetCursor(gameWindowState.savedCursor);
    return 0;
}
