// The saver's windows: the preview child inside the system's display settings, the full-screen
// top-most window of a saver run, the message loop that has a frame drawn whenever the queue is
// empty, and the handlers that decide when the saver closes and what it does while the monitor is
// off. Every GL call, and the frames with them, run on the frame thread; the handlers hand the
// director's work over to it or, without GL, do it when the director is free.
#include <windows.h>

#include <mmsystem.h>

#include "desktop/DriverProbes.h"
#include "desktop/FrameThread.h"
#include "desktop/Launchers.h"
#include "desktop/MessageQueue.h"
#include "desktop/SceneKeys.h"
#include "engine/render/GlBinding.h"
#include "saver/app/SaverApp.h"
#include "settings/DriverChoice.h"

namespace {

// The GL library for the window: the configured alternative library in a saver run when it is
// installed, the system library otherwise (the preview always draws with the system library).
KitString chooseGlLibrary(bool saverRun) {
    if (saverRun && (useGL == 2 || useGL == 3)) {
        const KitString path = getDriverLibraryPath(useGL);
        if (!path.isEmpty()) return path;
    }
    return getDriverLibraryPath(1);
}

}  // namespace

// ---- sound ---------------------------------------------------------------------------------------

void SaverApp::startSound() {
    switch (chooseStartSound(director.playWave, director.waveFile)) {
    case StartSound::None:
        break;
    case StartSound::HelperProgram:
        runHelperProgram(director.waveFile);
        break;
    case StartSound::CdAudio:
        playCdAudio(director.cdrom);
        break;
    case StartSound::WaveFile:
        startLoopingWave();
        break;
    }
}

void SaverApp::startLoopingWave() {
    if (chooseStartSound(director.playWave, director.waveFile) != StartSound::WaveFile) return;
    // Played as a file only: a name that is also a system sound alias never plays the alias, and a
    // missing file plays nothing (no default sound).
    PlaySoundA(director.waveFile.data(), nullptr, SND_FILENAME | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
}

// ---- pause and wake --------------------------------------------------------------------------------

void SaverApp::pauseScene() {
    if (!director.paused) director.togglePause();
}

void SaverApp::resumeScene() {
    if (director.paused) director.togglePause();
}

void SaverApp::startWakeTimer() { timerId = SetTimer(window, wakeTimerId, wakeTimerMs, nullptr); }

// ---- the built-in world ----------------------------------------------------------------------------

const void* SaverApp::findResourceBytes(int resourceId, std::size_t& size) const {
    size = 0;
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(builtinWorldResourceType));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    if (!loaded) return nullptr;
    const void* bytes = LockResource(loaded);
    if (!bytes) return nullptr;
    size = SizeofResource(instance, found);
    return bytes;
}

void SaverApp::offerBuiltinWorld(int resourceId) {
    std::size_t size = 0;
    const void* bytes = findResourceBytes(resourceId, size);
    director.setBuiltinWorld(bytes, size);
}

int SaverApp::loadBuiltinWorld(int resourceId) {
    std::size_t size = 0;
    const void* bytes = findResourceBytes(resourceId, size);
    if (!bytes) return 0;
    // Resources stay mapped for the whole run, so the director may read the world again later.
    director.setBuiltinWorld(bytes, size);
    if (!director.loadBuiltinWorld()) MessageBeep(MB_ICONEXCLAMATION);
    return 1;
}

// ---- window and loop -------------------------------------------------------------------------------

void SaverApp::requestClose() {
    closeRequested = 1;
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
}

void SaverApp::createWindowAndLoop() {
    if (saverMode()) startSound();

    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = saverWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = saverWindowClass;
    RegisterClassA(&windowClass);

    // The frame thread ends with the loop, whichever way the loop ends.
    frames.start();
    struct StopFrames {
        FrameThread& frames;
        ~StopFrames() { frames.stop(); }
    } stopFrames{frames};

    HWND created = nullptr;
    if (mode == ModePreview) {
        RECT parentRect = {};
        if (!GetWindowRect(parentWindow, &parentRect)) return;
        created = CreateWindowExA(0, saverWindowClass, previewWindowTitle, WS_CHILD | WS_VISIBLE, 0, 0,
                                  parentRect.right - parentRect.left, parentRect.bottom - parentRect.top, parentWindow,
                                  nullptr, instance, nullptr);
    } else {
        // The screen as it is now, after any switch of the display mode: the configured size when the
        // system took it, the screen's own when it refused it. A window of the configured size on a
        // screen of another size would leave part of the desktop uncovered (or be out of reach).
        created = CreateWindowExA(WS_EX_TOPMOST, saverWindowClass, saverWindowTitle,
                                  WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  instance, nullptr);
    }
    if (!created) return;
    window = created;
    shown = true;
    shownTicks = GetTickCount();
    frames.whenDirectorFree([this] { director.input.enable(); });

    // Between loop turns no job runs: the director is free.
    for (;;) {
        if (!dispatchWaitingMessages()) return;
        // Without a context (the pixel format was refused) there is nothing to draw into.
        if (director.paused || !canDrawFrames()) {
            Sleep(100);
        } else {
            frames.onFrameThread([this] { director.frame(); });
            sceneTimeSeen = director.frameTime;
        }
    }
}

// ---- handlers --------------------------------------------------------------------------------------

LRESULT SaverApp::onCreate(HWND newWindow) {
    window = newWindow;
    GetCursorPos(&startCursor);
    if (mode == ModePreview) timerId = SetTimer(window, previewTimerId, previewTimerMs, nullptr);
    deviceContext = GetDC(window);

    RECT client = {};
    GetClientRect(window, &client);
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    // The context is made and made current on the frame thread, the only one that calls GL.
    frames.onFrameThread([this, client, bounds] {
        loadGlLibrary(chooseGlLibrary(saverMode()));
        if (!setPixelFormat(deviceContext, director.displayBits)) return;
        glContext = createGlContext(deviceContext);
        if (!glContext) return;
        director.start(client.right - client.left, client.bottom - client.top);
        director.input.setZones(screenRectOf(bounds));
    });
    return 0;
}

void SaverApp::releaseGl() {
    if (!glContext) return;
    director.releaseScene();
    glContext = releaseGlContext(glContext);
}

void SaverApp::abandonRun() {
    if (saverMode()) PlaySoundA(nullptr, nullptr, SND_PURGE);
    displayMode.restore();
    if (saverMode()) setScreenSaverRunning(FALSE);
    endProcessNow();
}

LRESULT SaverApp::onClose() {
    const bool allowed = mode == ModePreview || (saverMode() && closeRequested);
    if (!allowed) return 0;
    if (window) {
        // A frame in flight gets a short time to return; a stuck one ends the run without it.
        if (!frames.settle()) abandonRun();
        if (startedAsScr) {
            ShowWindow(window, SW_HIDE);
            ShowWindow(window, SW_MINIMIZE);
        }
        if (mode == ModePreview)
            KillTimer(window, previewTimerId);
        else if (timerId)
            KillTimer(window, wakeTimerId);
        timerId = 0;
        if (!frames.runWithin([this] { releaseGl(); })) abandonRun();
        if (deviceContext) ReleaseDC(window, deviceContext);
        deviceContext = nullptr;
        HWND closing = window;
        window = nullptr;
        DestroyWindow(closing);
    }
    return 1;
}

LRESULT SaverApp::onDestroy(HWND hwnd) {
    if (window == hwnd) {
        if (!frames.settle() || !frames.runWithin([this] { releaseGl(); })) abandonRun();
        deviceContext = nullptr;
        timerId = 0;
        window = nullptr;
    }
    PostQuitMessage(0);
    return 0;
}

LRESULT SaverApp::onSetCursor() {
    SetCursor(saverMode() ? nullptr : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));  // IDC_ARROW
    return 1;
}

LRESULT SaverApp::onKeyDown(HWND hwnd, WPARAM key, LPARAM lParam) {
    if (saverMode() && monitorOff && !timerId) {
        frames.whenDirectorFree([this] { resumeScene(); });
        startWakeTimer();
        return 0;
    }
    const unsigned sceneKey = static_cast<unsigned>(key);
    if (isSceneKey(sceneKey)) {
        frames.onFrameThread(
            [this, sceneKey] { applySceneKey(director, sceneKey, settings.snapshotDir, canDrawFrames()); });
        return 0;
    }
    DefWindowProcA(hwnd, WM_KEYDOWN, key, lParam);
    if (!monitorOff) requestClose();
    return 0;
}

LRESULT SaverApp::onMouseButton() {
    if (!saverMode()) return 0;
    if (monitorOff && !timerId) {
        frames.whenDirectorFree([this] { resumeScene(); });
        startWakeTimer();
    } else {
        requestClose();
    }
    return 0;
}

LRESULT SaverApp::onMouseMove() {
    if (monitorOff) {
        if (!saverMode()) return 0;
        if (!timerId) {
            frames.whenDirectorFree([this] { resumeScene(); });
            startWakeTimer();
            PostMessageA(window, WM_SYSCOMMAND, SC_MONITORPOWER, static_cast<LPARAM>(-1));
        }
        return 0;
    }
    if (!saverMode()) return 0;
    POINT cursor = {};
    if (!GetCursorPos(&cursor)) return 0;
    const long dx = cursor.x - startCursor.x;
    const long dy = cursor.y - startCursor.y;
    if ((dx < 0 ? -dx : dx) <= mouseCloseDistance && (dy < 0 ? -dy : dy) <= mouseCloseDistance) return 0;
    // The scene time stands still while a frame is stuck, or without frames: the window's age
    // counts as well.
    const bool pastStartup =
        (shown && GetTickCount() - shownTicks > closeDelaySeconds * 1000.0f) || sceneTimeSeen > closeDelaySeconds;
    if (pastStartup) requestClose();
    return 0;
}

LRESULT SaverApp::onSysCommand(HWND hwnd, WPARAM command, LPARAM lParam) {
    const WPARAM which = command & 0xFFF0;
    if (saverMode()) {
        // Only a monitor going off (low power or off) pauses; the request to switch it back on
        // (-1) leaves the scene running, so it does not stay paused after the wake period.
        if (which == SC_MONITORPOWER && lParam != static_cast<LPARAM>(-1)) {
            monitorOff = 1;
            if (timerId) {
                // Off again during a wake period: the next input starts a new one.
                KillTimer(window, wakeTimerId);
                timerId = 0;
            }
            frames.whenDirectorFree([this] {
                if (director.paused) return;
                director.togglePause();
                PlaySoundA(nullptr, nullptr, SND_PURGE);
            });
        }
        if (which == SC_SCREENSAVE || which == SC_CLOSE) return 0;
    }
    return DefWindowProcA(hwnd, WM_SYSCOMMAND, command, lParam);
}

LRESULT SaverApp::onTimer() {
    if (monitorOff && saverMode()) {
        KillTimer(window, wakeTimerId);
        timerId = 0;
        monitorOff = 0;
        // Back to normal: the scene runs and the looping wave plays again.
        frames.whenDirectorFree([this] { resumeScene(); });
        startLoopingWave();
    }
    return 0;
}

LRESULT SaverApp::onPowerBroadcast(HWND hwnd, WPARAM event, LPARAM lParam) {
    if (event != PBT_APMPOWERSTATUSCHANGE) frames.whenDirectorFree([this] { pauseScene(); });
    switch (event) {
    case PBT_APMQUERYSUSPEND:
        return TRUE;
    case PBT_APMSUSPEND:
        PlaySoundA(nullptr, nullptr, SND_PURGE);
        return TRUE;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
        requestClose();
        return TRUE;
    case PBT_APMPOWERSTATUSCHANGE:
        return TRUE;
    default:
        return DefWindowProcA(hwnd, WM_POWERBROADCAST, event, lParam);
    }
}

// ---- window procedure ------------------------------------------------------------------------------

LRESULT CALLBACK saverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SaverApp* app = SaverApp::current;
    if (!app) return 0;
    switch (message) {
    case WM_CREATE:
        return app->onCreate(hwnd);
    case WM_DESTROY:
        return app->onDestroy(hwnd);
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_NCPAINT:
        return 0;
    case WM_CLOSE:
        return app->onClose();
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        return app->onSetCursor();
    case WM_KEYDOWN:
        return app->onKeyDown(hwnd, wParam, lParam);
    case WM_SYSCOMMAND:
        return app->onSysCommand(hwnd, wParam, lParam);
    case WM_TIMER:
        return app->onTimer();
    case WM_MOUSEMOVE:
        return app->onMouseMove();
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return app->onMouseButton();
    case WM_POWERBROADCAST:
        return app->onPowerBroadcast(hwnd, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
