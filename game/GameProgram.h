// The stand-alone game program: its three process-wide objects (constructed before WinMain in this
// order, destroyed after it in the reverse order), the state of its one window, and the window
// procedure. One thread runs all of it.
#pragma once

#include <windows.h>

#include "engine/director/SceneDirector.h"
#include "game/GameRules.h"
#include "game/QmdxSoundDevice.h"
#include "settings/SaverSettings.h"

extern SceneDirector gameDirector;
extern QmdxSoundDevice gameSound;
extern SaverSettings gameSettings;  // the game's flavour

struct GameWindowState {
    HWND window = nullptr;
    HDC dc = nullptr;                // taken at window creation
    HGLRC glContext = nullptr;       // null when no pixel format or context could be had
    int displaySwitched = 0;         // the display shows the game's own mode
    int windowActive = 0;            // between an activation and the next deactivation
    HCURSOR savedCursor = nullptr;   // the cursor before the game hid it
    gamewindow::FrameMetrics frame;  // windowed only; zero in full screen
    gamewindow::InputRouter input;
};
extern GameWindowState gameWindowState;

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// wglMakeCurrent through the GL function table; (null, null) lets go of the current context.
void makeGlContextCurrent(HDC dc, HGLRC context);
// Switches to the configured display mode when the game runs full screen (and notes whether it did),
// and puts the desktop's mode back.
void switchDisplayMode();
void restoreSwitchedDisplayMode();
