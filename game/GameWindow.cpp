// The game window: its creation (GL, renderer, joystick, cursor zones, sounds), activation and focus
// (pause, display mode, the GL context in full screen), keys, pointer and joystick input, the end
// of an outcome sound, and closing.
#include <windows.h>

#include <mmsystem.h>

#include "desktop/DriverProbes.h"
#include "desktop/SceneKeys.h"
#include "engine/render/GlBinding.h"
#include "game/GameProgram.h"
#include "game/GameSounds.h"
#include "settings/DisplayMode.h"
#include "settings/DriverChoice.h"

namespace {

GameWindowState& state = gameWindowState;

bool fullScreen() { return gameSettings.isFullScreen() != 0; }

// The zones from the window rectangle less its frame.
void setZonesFromWindow(HWND window) {
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    gameDirector.input.setZones(gamewindow::shrinkWindowRect(screenRectOf(bounds), state.frame));
}

// The library by its choice, found where the driver probes look; the system library when the chosen
// one is not installed.
KitString glLibraryPath() {
    KitString path = getDriverLibraryPath(gamewindow::glLibraryChoice(fullScreen() ? 1 : 0, useGL));
    return path.isEmpty() ? getDriverLibraryPath(1) : path;
}

void pauseGame() {
    if (!gameDirector.paused) gameDirector.togglePause();
}

void unpauseGame() {
    if (gameDirector.paused) gameDirector.togglePause();
}

LRESULT onCreate(HWND window) {
    state.dc = GetDC(window);
    loadGlLibrary(glLibraryPath());
    if (setPixelFormat(state.dc, gameSettings.bitsPerPixel)) {
        state.glContext = createGlContext(state.dc);
        if (state.glContext) {
            RECT client = {};
            GetClientRect(window, &client);
            gameDirector.start(client.right, client.bottom);
        }
    }

    joySetThreshold(JOYSTICKID1, gamewindow::kJoystickThreshold);
    if (gameDirector.joyStick == 1 &&
        joySetCapture(window, JOYSTICKID1, gamewindow::kJoystickPeriodMs, TRUE) == JOYERR_NOERROR)
        gameDirector.input.inputMode = SceneInput::Joystick;
    else if (gameDirector.joyStick == 2)
        gameDirector.input.inputMode = SceneInput::Mouse;

    if (!fullScreen()) {
        state.frame.menuHeight = GetSystemMetrics(SM_CYMENU);
        state.frame.frameWidth = GetSystemMetrics(SM_CXFRAME);
        state.frame.frameHeight = GetSystemMetrics(SM_CYFRAME);
    }
    setZonesFromWindow(window);
    gameDirector.input.centreCursor();

    loadGameSounds(gameSound, gameDirector);
    return 0;
}

LRESULT onActivate(HWND window, WPARAM wParam) {
    if (!state.windowActive) {
        state.windowActive = 1;
        if (fullScreen()) {
            switchDisplayMode();
            makeGlContextCurrent(state.dc, state.glContext);
            ShowWindow(window, SW_RESTORE);
        }
        unpauseGame();
        state.savedCursor = SetCursor(nullptr);
    } else if (LOWORD(wParam) == WA_INACTIVE) {
        state.windowActive = 0;
        SetCursor(state.savedCursor);
        pauseGame();
        if (fullScreen()) {
            ShowWindow(window, SW_MINIMIZE);
            makeGlContextCurrent(nullptr, nullptr);
            restoreSwitchedDisplayMode();
        }
    }
    return 1;
}

LRESULT onClose(HWND window) {
    gameSound.shutdown();
    if (state.glContext) {
        // The scene's GL objects go while their context is current (a minimised full-screen game
        // has let go of it).
        makeGlContextCurrent(state.dc, state.glContext);
        gameDirector.releaseScene();
    }
    state.glContext = releaseGlContext(state.glContext);
    if (state.dc) {
        ReleaseDC(window, state.dc);
        state.dc = nullptr;
    }
    ShowWindow(window, SW_HIDE);
    DestroyWindow(window);
    return 0;
}

LRESULT onKeyDown(HWND window, WPARAM key, LPARAM lParam) {
    if (key == VK_ESCAPE) {
        gameDirector.storeLevelProgress(gameSettings);
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (!handleSceneKey(gameDirector, static_cast<unsigned>(key), gameSettings.snapshotDir,
                               state.glContext != nullptr)) {
        DefWindowProcA(window, WM_KEYDOWN, key, lParam);
    }
    return 0;
}

LRESULT onMouseMove(HWND window, LPARAM lParam) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    state.input.mouseMove(gameDirector.input, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                          origin.x, origin.y);
    return 0;
}

LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return onCreate(window);
    case WM_DESTROY:
        joyReleaseCapture(JOYSTICKID1);
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        if (state.window) setZonesFromWindow(state.window);
        return 1;
    case WM_SIZE:
        // The view follows the client area; the stored display size stays the record's own.
        gameDirector.resize(LOWORD(lParam), HIWORD(lParam));
        if (state.window) setZonesFromWindow(state.window);
        return 0;
    case WM_ACTIVATE:
        return onActivate(window, wParam);
    case WM_SETFOCUS:
        gameDirector.input.activate();
        resumeGameSounds(gameSound);
        unpauseGame();
        return 0;
    case WM_KILLFOCUS:
        gameDirector.input.deactivate();
        pauseGameSounds(gameSound);
        pauseGame();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        if (!fullScreen() && gameDirector.paused && state.glContext) gameDirector.render();
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        return onClose(window);
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
    case WM_NCPAINT:
        if (fullScreen()) return 1;  // the cursor stays hidden, there is no frame to paint
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYDOWN:
        return onKeyDown(window, wParam, lParam);
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;  // no screen saver during a game
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        return 0;
    case WM_MOUSEMOVE:
        return onMouseMove(window, lParam);
    case WM_LBUTTONDOWN:
        gameDirector.input.onMouseButton(static_cast<std::uint32_t>(wParam), 1);
        return 0;
    case WM_LBUTTONUP:
        gameDirector.input.onMouseButton(static_cast<std::uint32_t>(wParam), 0);
        return 0;
    case MM_JOY1MOVE:
        gameDirector.input.onJoystickMove(LOWORD(lParam), HIWORD(lParam));
        return 1;
    case MM_JOY1ZMOVE:
        return 1;
    case MM_JOY1BUTTONDOWN:
        state.input.joystickButtonDown(gameDirector.input, static_cast<std::uint32_t>(wParam));
        return 1;
    case MM_JOY1BUTTONUP:
        state.input.joystickButtonUp(gameDirector.input, static_cast<std::uint32_t>(wParam));
        return 1;
    case MM_WOM_DONE:
        outcomeSoundEnded(gameSound, gameDirector);
        return 1;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

void makeGlContextCurrent(HDC dc, HGLRC context) {
    if (glTable.wglMakeCurrent) glTable.wglMakeCurrent(dc, context);
}

void switchDisplayMode() {
    if (state.displaySwitched) return;
    state.displaySwitched = changeDisplayMode(gameSettings.isFullScreen(), gameSettings.bitsPerPixel,
                                              gameSettings.width, gameSettings.height);
}

void restoreSwitchedDisplayMode() {
    if (!state.displaySwitched) return;
    restoreDisplayMode();
    state.displaySwitched = 0;
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // An exception must not cross the system's code that called us: it ends the game instead.
    try {
        return handle(window, message, wParam, lParam);
    } catch (...) {
        PostQuitMessage(0);
        return 0;
    }
}
