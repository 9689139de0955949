// The game window: its creation (GL, renderer, joystick, cursor zones, sounds), activation and focus
// (pause, display mode, the GL context in full screen), keys, pointer and joystick input, the end
// of an outcome sound, and closing. What calls GL is a frame thread job; what else uses the director
// waits until it is free; the sounds are played here, on the window's thread.
#include <windows.h>

#include <mmsystem.h>

#include "desktop/DriverProbes.h"
#include "desktop/FrameThread.h"
#include "desktop/SceneKeys.h"
#include "engine/render/GlBinding.h"
#include "game/GameProgram.h"
#include "game/GameSounds.h"
#include "kit/KitErrors.h"
#include "settings/DisplayMode.h"
#include "settings/DriverChoice.h"

namespace {

GameWindowState& state = gameWindowState;

bool fullScreen() { return gameSettings.isFullScreen() != 0; }

// The zones: the window rectangle less its frame.
ScreenRect zonesOf(HWND window) {
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    return gamewindow::shrinkWindowRect(screenRectOf(bounds), state.frame);
}

void setZonesFromWindow(HWND window) {
    const ScreenRect zones = zonesOf(window);
    gameFrames.whenDirectorFree([zones] { gameDirector.input.setZones(zones); });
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
    RECT client = {};
    GetClientRect(window, &client);
    // The context is made and made current on the frame thread, the only one that calls GL.
    gameFrames.onFrameThread([client] {
        loadGlLibrary(glLibraryPath());
        if (!setPixelFormat(state.dc, gameSettings.bitsPerPixel)) return;
        state.glContext = createGlContext(state.dc);
        if (state.glContext) gameDirector.start(client.right, client.bottom);
    });

    joySetThreshold(JOYSTICKID1, gamewindow::kJoystickThreshold);
    if (!fullScreen()) {
        state.frame.menuHeight = GetSystemMetrics(SM_CYMENU);
        state.frame.frameWidth = GetSystemMetrics(SM_CXFRAME);
        state.frame.frameHeight = GetSystemMetrics(SM_CYFRAME);
    }
    const ScreenRect zones = zonesOf(window);
    gameFrames.whenDirectorFree([window, zones] {
        if (gameDirector.joyStick == 1 &&
            joySetCapture(window, JOYSTICKID1, gamewindow::kJoystickPeriodMs, TRUE) == JOYERR_NOERROR)
            gameDirector.input.inputMode = SceneInput::Joystick;
        else if (gameDirector.joyStick == 2)
            gameDirector.input.inputMode = SceneInput::Mouse;
        gameDirector.input.setZones(zones);
        gameDirector.input.centreCursor();
        loadGameSounds(gameSound, gameDirector);
    });
    return 0;
}

// The scene's GL objects go while their context is current (a minimised full-screen game has let
// go of it), then the context.
void releaseGl() {
    if (state.glContext) {
        makeGlContextCurrent(state.dc, state.glContext);
        gameDirector.releaseScene();
    }
    state.glContext = releaseGlContext(state.glContext);
}

void storeLevel() {
    if (state.levelStored) return;
    gameDirector.storeLevelProgress(gameSettings);
    state.levelStored = 1;
}

LRESULT onActivate(HWND window, WPARAM wParam) {
    if (!state.windowActive) {
        state.windowActive = 1;
        if (fullScreen()) {
            switchDisplayMode();
            gameFrames.onFrameThread([] { makeGlContextCurrent(state.dc, state.glContext); });
            ShowWindow(window, SW_RESTORE);
        }
        gameFrames.whenDirectorFree(unpauseGame);
        state.savedCursor = SetCursor(nullptr);
    } else if (LOWORD(wParam) == WA_INACTIVE) {
        state.windowActive = 0;
        SetCursor(state.savedCursor);
        gameFrames.whenDirectorFree(pauseGame);
        if (fullScreen()) {
            ShowWindow(window, SW_MINIMIZE);
            gameFrames.onFrameThread([] { makeGlContextCurrent(nullptr, nullptr); });
            restoreSwitchedDisplayMode();
        }
    }
    return 1;
}

LRESULT onClose(HWND window) {
    gameSound.shutdown();
    // A frame in flight gets a short time to return; a stuck one ends the game without it.
    if (!gameFrames.settle() || !gameFrames.runWithin(releaseGl)) abandonGame();
    if (state.dc) {
        ReleaseDC(window, state.dc);
        state.dc = nullptr;
    }
    ShowWindow(window, SW_HIDE);
    DestroyWindow(window);
    return 0;
}

LRESULT onKeyDown(HWND window, WPARAM key, LPARAM lParam) {
    const unsigned sceneKey = static_cast<unsigned>(key);
    if (key == VK_ESCAPE) {
        state.leaving = 1;
        gameFrames.whenDirectorFree(storeLevel);
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (isSceneKey(sceneKey)) {
        gameFrames.onFrameThread([sceneKey] {
            applySceneKey(gameDirector, sceneKey, gameSettings.snapshotDir, state.glContext != nullptr);
        });
    } else {
        DefWindowProcA(window, WM_KEYDOWN, key, lParam);
    }
    return 0;
}

LRESULT onMouseMove(HWND window, LPARAM lParam) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const std::int32_t x = static_cast<short>(LOWORD(lParam));
    const std::int32_t y = static_cast<short>(HIWORD(lParam));
    gameFrames.whenDirectorFree(
        [x, y, origin] { state.input.mouseMove(gameDirector.input, x, y, origin.x, origin.y); });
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
    case WM_SIZE: {
        // The view follows the client area; the stored display size stays the record's own.
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        gameFrames.onFrameThread([width, height] { gameDirector.resize(width, height); });
        if (state.window) setZonesFromWindow(state.window);
        return 0;
    }
    case WM_ACTIVATE:
        return onActivate(window, wParam);
    case WM_SETFOCUS:
        gameFrames.whenDirectorFree([] { gameDirector.input.activate(); });
        resumeGameSounds(gameSound);
        gameFrames.whenDirectorFree(unpauseGame);
        return 0;
    case WM_KILLFOCUS:
        gameFrames.whenDirectorFree([] { gameDirector.input.deactivate(); });
        pauseGameSounds(gameSound);
        gameFrames.whenDirectorFree(pauseGame);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        gameFrames.onFrameThread([] {
            if (!fullScreen() && gameDirector.paused && state.glContext) gameDirector.render();
        });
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
    case WM_LBUTTONUP: {
        const std::uint32_t keys = static_cast<std::uint32_t>(wParam);
        const int pressed = message == WM_LBUTTONDOWN ? 1 : 0;
        gameFrames.whenDirectorFree([keys, pressed] { gameDirector.input.onMouseButton(keys, pressed); });
        return 0;
    }
    case MM_JOY1MOVE: {
        const std::int32_t x = LOWORD(lParam);
        const std::int32_t y = HIWORD(lParam);
        gameFrames.whenDirectorFree([x, y] { gameDirector.input.onJoystickMove(x, y); });
        return 1;
    }
    case MM_JOY1ZMOVE:
        return 1;
    case MM_JOY1BUTTONDOWN:
    case MM_JOY1BUTTONUP: {
        const std::uint32_t buttons = static_cast<std::uint32_t>(wParam);
        const bool down = message == MM_JOY1BUTTONDOWN;
        gameFrames.whenDirectorFree([buttons, down] {
            if (down)
                state.input.joystickButtonDown(gameDirector.input, buttons);
            else
                state.input.joystickButtonUp(gameDirector.input, buttons);
        });
        return 1;
    }
    case MM_WOM_DONE:
        gameFrames.whenDirectorFree([] { outcomeSoundEnded(gameSound, gameDirector); });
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

void abandonGame() {
    gameSound.shutdown();
    restoreSwitchedDisplayMode();
    if (state.leaving && !state.levelStored) gamewindow::storeLevelReached(gameSettings, state.runLevelIndex);
    endProcessNow();
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // An exception must not cross the system's code that called us: it ends the game instead.
    try {
        return handle(window, message, wParam, lParam);
    } catch (const Refusal& r) {
        gameDirector.lastRefusal = r;  // the director keeps why
        PostQuitMessage(0);
        return 0;
    } catch (...) {
        PostQuitMessage(0);
        return 0;
    }
}
