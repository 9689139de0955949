/*
 * Turns flags, sizes and command-line text into the window's set-up, and passes pointer and
 * joystick input on to SceneInput. The free functions keep no state between calls; of them, only
 * storeLevelReached changes anything outside, namely the record it is given. InputRouter carries
 * one flag, so the same router has to serve the whole run for its first-move rule to hold.
 */
#include "game/GameRules.h"

#include <cstring>

#include "engine/director/SceneDirector.h"
#include "settings/SaverSettings.h"

namespace gamewindow {

const char* const kClassName = "Korvane";
const char* const kTitle = "Korvane - Go Space Zibbets! - DemoVersion";
const char* const kMutexName = "Vantrel";

KitString scenePathFromCommandLine(const char* commandLine) {
    if (!commandLine) return KitString();
    // The n >= 2 test matters: a lone quote would otherwise match as both ends, and n - 2 would
    // wrap round. A line such as "a" "b" has inner quotes, so it is returned whole.
    const std::size_t n = std::strlen(commandLine);
    // One pair around the whole line, and no other quote inside it.
    if (n >= 2 && commandLine[0] == '"' && commandLine[n - 1] == '"' && !std::memchr(commandLine + 1, '"', n - 2))
        return KitString(commandLine + 1, n - 2);
    return KitString(commandLine);
}

WindowSize windowSize(int fullScreen, int width, int height, int captionHeight) {
    return {width, fullScreen ? height : height + captionHeight};
}

std::uint32_t windowStyle(int fullScreen) { return fullScreen ? kFullScreenStyle : kWindowedStyle; }

// With useGL 2 in a window neither test matches, so the result is 1.
int glLibraryChoice(int fullScreen, int useGL) {
    if (fullScreen && useGL == 2) return 2;
    if (useGL == 3) return 3;
    return 1;
}

ScreenRect shrinkWindowRect(ScreenRect rect, const FrameMetrics& frame) {
    rect.top += frame.menuHeight;
    rect.left += frame.frameWidth;
    rect.right -= frame.frameWidth;
    rect.bottom -= frame.frameHeight;
    return rect;
}

bool storeLevelReached(SettingsRecord& record, std::int32_t levelIndex) {
    std::int32_t reached = 0;
    // On false the record stays unchanged and unsaved.
    if (!levelReached(record.level, levelIndex, reached)) return false;
    record.level = reached;
    record.save();
    return true;
}

void InputRouter::mouseMove(SceneInput& input, std::int32_t x, std::int32_t y, std::int32_t originX,
                            std::int32_t originY) {
    const std::int32_t screenX = x + originX;
    const std::int32_t screenY = y + originY;
    if (firstMouseMove) {
        input.lastX = screenX;
        input.lastY = screenY;
        firstMouseMove = 0;
        return;
    }
    input.onMouseMove(screenX, screenY);
}

void InputRouter::joystickButtonDown(SceneInput& input, std::uint32_t buttons) {
    if (buttons == kJoystickButtonChangedOnly) return;
    input.onJoystickButton(buttons, 1);
}

void InputRouter::joystickButtonUp(SceneInput& input, std::uint32_t buttons) { input.onJoystickButton(buttons, 0); }

}  // namespace gamewindow
