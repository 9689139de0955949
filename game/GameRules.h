// The game window's fixed facts and the decisions around it that need no window: the class, title,
// styles and size, the world's path from the command line, the GL library, the cursor zones, and
// how pointer and joystick messages reach the director's input.
#pragma once

#include <cstdint>

#include "engine/director/SceneInput.h"
#include "kit/KitString.h"

class SettingsRecord;

namespace gamewindow {

extern const char* const kClassName;  // "Korvane" (also the class's menu name; there is no menu)
extern const char* const kTitle;      // "Korvane - Go Space Zibbets! - DemoVersion"
extern const char* const kMutexName;  // "Vantrel": the screen saver takes the same one
constexpr int kIconId = 104;
constexpr std::uint32_t kClassStyle = 0x23;              // CS_VREDRAW | CS_HREDRAW | CS_OWNDC
constexpr std::uint32_t kFullScreenStyle = 0x86000000u;  // WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
constexpr std::uint32_t kWindowedStyle = 0x86CE0000u;    // the same with a caption, system menu,
                                                         // sizing frame and minimise box
// Joystick set-up: the movement a message needs, and the capture period in milliseconds.
constexpr unsigned kJoystickThreshold = 999;
constexpr unsigned kJoystickPeriodMs = 30;
// MM_JOY1BUTTONDOWN's wParam when only the button-1-changed bit is set and no button is down.
constexpr std::uint32_t kJoystickButtonChangedOnly = 0x100;

// The world the command line names: the whole line, with one pair of double quotes around all of it
// removed (a path with blanks comes quoted). Nothing else is parsed.
KitString scenePathFromCommandLine(const char* commandLine);

// The window's size: the display size, and windowed one caption taller.
struct WindowSize {
    int width;
    int height;
};
WindowSize windowSize(int fullScreen, int width, int height, int captionHeight);
std::uint32_t windowStyle(int fullScreen);

// The GL library for the window by its useGL value: the Voodoo library (2) only in full screen, the
// OpenGL-over-DirectX library (3) in either, the system library (1) otherwise.
int glLibraryChoice(int fullScreen, int useGL);

// The window rectangle less its frame: top by the menu height, left and right by the frame width,
// bottom by the frame height (all 0 in full screen).
struct FrameMetrics {
    int menuHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
};
ScreenRect shrinkWindowRect(ScreenRect rect, const FrameMetrics& frame);

// Escape's store of the level reached when the director is out of reach (a frame stuck on the frame
// thread): the record as loaded holds what the director would copy back into it, since a game run
// changes none of that but the level, so the record gets the level reached in the run's level index
// and is saved as SceneDirector::storeLevelProgress saves it. True when it stored.
bool storeLevelReached(SettingsRecord& record, std::int32_t levelIndex);

// Pointer and joystick messages on their way to the director's input.
class InputRouter {
public:
    // WM_MOUSEMOVE at client (x, y) of a window whose client area starts at (originX, originY) on
    // the screen: the zones are in screen coordinates, so the position is moved there first. The
    // first move after the start only records the position, in every input mode.
    void mouseMove(SceneInput& input, std::int32_t x, std::int32_t y, std::int32_t originX, std::int32_t originY);
    // MM_JOY1BUTTONDOWN: a message that reports only a changed button and none down is dropped.
    void joystickButtonDown(SceneInput& input, std::uint32_t buttons);
    void joystickButtonUp(SceneInput& input, std::uint32_t buttons);

    int firstMouseMove = 1;
};

}  // namespace gamewindow
