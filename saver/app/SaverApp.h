// SaverApp: the screen saver's application object. One per process, created by the entry point; it
// embeds the scene director (with the renderer) and the settings record, owns the preview or
// full-screen window and runs the message loop. The window procedure reaches it through
// SaverApp::current.
#pragma once

#include <cstdint>

#include <windows.h>

#include "desktop/FrameThread.h"
#include "engine/director/SceneDirector.h"
#include "saver/app/DisplayModeGuard.h"
#include "saver/app/SaverCommandLine.h"
#include "settings/SaverSettings.h"

// Resource type and id of the built-in world (the stream encoding of a scene).
constexpr int builtinWorldResourceType = 300;
constexpr int builtinWorldResourceId = 106;

// Window timers: the preview's 1 ms tick and the saver's wake period after the monitor came back on.
constexpr UINT_PTR previewTimerId = 0;
constexpr UINT previewTimerMs = 1;
constexpr UINT_PTR wakeTimerId = 1;
constexpr UINT wakeTimerMs = 2500;

// A movement of more than this many pixels on either axis from the cursor position at start-up closes
// the saver, once the window has been up, or its scene has run, for longer than closeDelaySeconds.
constexpr int mouseCloseDistance = 50;
constexpr float closeDelaySeconds = 1.5f;

extern const char* const saverWindowClass;    // "ScrClass"
extern const char* const previewWindowTitle;  // "VantrelPreview"
extern const char* const saverWindowTitle;    // "VantrelWindow"
extern const char* const saverMutexName;      // "Vantrel"

class SaverApp {
public:
    // The application object of the process, or null.
    static SaverApp* current;

    // ---- fields, in declared order ----
    HINSTANCE instance = nullptr;
    HWND window = nullptr;        // the preview or full-screen window; null when none
    HWND parentWindow = nullptr;  // the handle of the command line (preview parent, dialog owner)
    HDC deviceContext = nullptr;
    HGLRC glContext = nullptr;
    std::int32_t mode = ModeUnknown;
    SceneDirector director;
    SaverSettings settings;
    POINT startCursor = {0, 0};
    UINT_PTR timerId = 0;  // the running window timer; 0 when none
    std::int32_t closeRequested = 0;
    std::int32_t monitorOff = 0;
    std::int32_t startedAsScr = 1;

    explicit SaverApp(HINSTANCE instance);
    virtual ~SaverApp();
    SaverApp(const SaverApp&) = delete;
    SaverApp& operator=(const SaverApp&) = delete;

    // Sets mode and parentWindow from the whole command line; returns the mode.
    std::int32_t parseCommandLine(const char* commandLine);
    // Settings, scene list, then the mode's work. 0 for an unknown mode, else 1.
    int run();
    void runConfigDialog();

    // ---- windows ----
    // Start sound, window class, window, message loop; returns when the loop ends or at once when
    // the window cannot be created.
    void createWindowAndLoop();
    // The saver's own request to close: closeRequested = 1 and WM_CLOSE to the window.
    void requestClose();
    // Restores the built-in world from the program's resources; 0 when the resource is missing.
    int loadBuiltinWorld(int resourceId);
    // Hands the built-in world to the director as the fallback when no listed scene loads.
    void offerBuiltinWorld(int resourceId);

    LRESULT onCreate(HWND newWindow);
    LRESULT onClose();
    // WM_DESTROY: a window destroyed from outside (the preview's parent went away) lets go of GL.
    LRESULT onDestroy(HWND hwnd);
    LRESULT onSetCursor();
    LRESULT onKeyDown(HWND hwnd, WPARAM key, LPARAM lParam);
    LRESULT onMouseButton();
    LRESULT onMouseMove();
    LRESULT onSysCommand(HWND hwnd, WPARAM command, LPARAM lParam);
    LRESULT onTimer();
    LRESULT onPowerBroadcast(HWND hwnd, WPARAM event, LPARAM lParam);

private:
    bool saverMode() const { return mode == ModeSaver; }
    void startSound();
    void startLoopingWave();
    void pauseScene();
    void resumeScene();
    void startWakeTimer();
    // Frames, and any other GL call, need a context and a started renderer: without a context
    // (the pixel format or the context was refused) the window draws nothing and still closes on
    // input.
    bool canDrawFrames() const { return glContext != nullptr; }
    // The scene and the GL context go (a frame thread job).
    void releaseGl();
    // A close could not wait for a stuck job: what the run changed system-wide is put back (the
    // sound, the display mode, the screen-saver-running flag) and the process ends at once.
    [[noreturn]] void abandonRun();
    bool shown = false;          // the window has been shown
    DWORD shownTicks = 0;        // GetTickCount when it was
    float sceneTimeSeen = 0.0f;  // the director's scene time after the last frame
    // Every GL call runs on the frame thread; the window's thread takes its messages.
    FrameThread frames;
    DisplayModeGuard displayMode;
    // The bytes of a program resource, or null.
    const void* findResourceBytes(int resourceId, std::size_t& size) const;
};

LRESULT CALLBACK saverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Copies the running program to "Vantrex.exe" in its own folder and starts the copy with "/s".
void relaunchAsExe();

// The system's flag that a screen saver runs (SPI_SETSCREENSAVERRUNNING).
void setScreenSaverRunning(BOOL running);
