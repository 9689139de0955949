// The stand-alone game program: its process-wide objects (constructed before WinMain in this order,
// destroyed after it in the reverse order), the state of its one window, and the window procedure.
// The window's thread takes the messages and plays the sounds; every GL call, and the frames with
// them, run on the frame thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "desktop/FrameThread.h"
#include "engine/director/SceneDirector.h"
#include "game/GameRules.h"
#include "game/QmdxSoundDevice.h"
#include "settings/SaverSettings.h"

extern SceneDirector gameDirector;
extern QmdxSoundDevice gameSound;
extern SaverSettings gameSettings;  // the game's flavour
extern FrameThread gameFrames;

struct GameWindowState {
    HWND window = nullptr;
    HDC dc = nullptr;                // taken at window creation
    HGLRC glContext = nullptr;       // null when no pixel format or context could be had
    int displaySwitched = 0;         // the display shows the game's own mode
    int windowActive = 0;            // between an activation and the next deactivation
    HCURSOR savedCursor = nullptr;   // the cursor before the game hid it
    gamewindow::FrameMetrics frame;  // windowed only; zero in full screen
    gamewindow::InputRouter input;
    int leaving = 0;                 // Escape asked for the level reached to be stored
    int levelStored = 0;             // and it has been
    std::int32_t runLevelIndex = 0;  // the run's level index, noted before the first frame
};
extern GameWindowState gameWindowState;

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// wglMakeCurrent through the GL function table; (null, null) lets go of the current context. On the
// frame thread.
void makeGlContextCurrent(HDC dc, HGLRC context);
// A close could not wait for a stuck job: what the game changed system-wide is put back (the
// sound, the display mode), the level reached is stored when Escape asked for it, and the process
// ends at once.
[[noreturn]] void abandonGame();
// Switches to the configured display mode when the game runs full screen (and notes whether it did),
// and puts the desktop's mode back.
void switchDisplayMode();
void restoreSwitchedDisplayMode();
