/*
 * Turns keyboard, joystick and mouse input into one shared set of direction flags and a fire flag,
 * with inputMode deciding which handler may write them. pollCursor also tracks in active whether
 * the pointer is over the window. setZones has to run first, because the default rectangles are
 * empty and contain no point. Mouse steering is split in two: pollCursor steers by the side of the
 * inner box the pointer is on, onMouseMove by accumulated movement inside it.
 */
#include "engine/director/SceneInput.h"

#include <cstdlib>

#include "platform/seams/InputSeam.h"

namespace {
std::int32_t clampToInt(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}
}  // namespace

int SceneInput::enable() {
    activate();
    return 0;
}

void SceneInput::setZones(const ScreenRect& rect) {
    windowRect = rect;
    // 64-bit intermediates: a hostile rectangle cannot overflow the sums.
    const std::int64_t w = static_cast<std::int64_t>(rect.right) - rect.left;
    const std::int64_t h = static_cast<std::int64_t>(rect.bottom) - rect.top;
    centreX = static_cast<std::int32_t>(rect.left + w / 2);
    centreY = static_cast<std::int32_t>(rect.top + h / 2);
    // For a 640 x 480 window at the origin dx is 192 and dy 144, so the box runs from (224, 168)
    // to (416, 312) around the centre (320, 240).
    const std::int64_t dx = w * 30 / 100;
    const std::int64_t dy = h * 30 / 100;
    const std::int64_t boxLeft = rect.left + (w - dx) / 2;
    const std::int64_t boxTop = rect.top + (h - dy) / 2;
    innerBox.left = static_cast<std::int32_t>(boxLeft);
    innerBox.top = static_cast<std::int32_t>(boxTop);
    innerBox.right = static_cast<std::int32_t>(boxLeft + dx);
    innerBox.bottom = static_cast<std::int32_t>(boxTop + dy);
    lastX = centreX;
    lastY = centreY;
}

int SceneInput::pollCursor() {
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!inputSource().cursorPosition(x, y)) return 0;
    if (pointInRect(windowRect, x, y)) {
        if (!active) {
            // Done only on the change to active: repeated every frame, it would replace
            // savedCursor with the null shape set here.
            savedCursor = inputSource().setCursor(nullptr);
            active = 1;
        }
    } else if (active) {
        active = 0;
        inputSource().setCursor(savedCursor);
    }
    if (active && inputMode == Mouse && !pointInRect(innerBox, x, y)) {
        // Drops any part step, so movement from before the pointer left the box cannot count
        // towards a step after it returns.
        accumulatorX = 0;
        accumulatorY = 0;
        left = x < innerBox.left;
        right = x > innerBox.right;
        up = y < innerBox.top;
        down = y > innerBox.bottom;
    }
    return 0;
}

int SceneInput::pollKeyboard() {
    if (inputMode != Keyboard) return 0;
    InputSource& in = inputSource();
    auto isDown = [&in](int key) { return (in.asyncKeyState(key) & 0x8000) != 0 ? 1 : 0; };
    left = isDown(keys::kLeft);
    right = isDown(keys::kRight);
    down = isDown(keys::kDown);
    up = isDown(keys::kUp);
    firePressed = (isDown(keys::kSpace) || isDown(keys::kControl)) ? 1 : 0;
    return 0;
}

void SceneInput::onJoystickMove(std::int32_t x, std::int32_t y) {
    if (inputMode != Joystick) return;
    const std::int64_t dx = static_cast<std::int64_t>(x) - kJoystickCentre;
    // A raw x of 29768 gives dx = -3000 and steers left; 29769 is still inside the dead zone.
    if (std::llabs(dx) >= kJoystickDeadZone) {
        left = dx < 0;
        right = dx >= 0;
    }
    const std::int64_t dy = static_cast<std::int64_t>(y) - kJoystickCentre;
    if (std::llabs(dy) >= kJoystickDeadZone) {
        down = dy > 0;
        up = dy <= 0;
    }
}

void SceneInput::onJoystickButton(std::uint32_t, int pressed) {
    if (inputMode == Joystick) firePressed = pressed;
}

void SceneInput::onMouseButton(std::uint32_t, int pressed) {
    if (inputMode == Mouse) firePressed = pressed;
}

void SceneInput::onMouseMove(std::int32_t x, std::int32_t y) {
    if (inputMode != Mouse) return;
    if (pointInRect(innerBox, x, y)) {
        // Pointer positions are 16-bit message values; the sums are clamped all the same.
        accumulatorX = clampToInt(static_cast<std::int64_t>(accumulatorX) + x - lastX);
        accumulatorY = clampToInt(static_cast<std::int64_t>(accumulatorY) + y - lastY);
        if (accumulatorX >= kMouseStep || accumulatorX <= -kMouseStep) {
            left = accumulatorX < 0;
            right = accumulatorX >= 0;
            // The whole sum is dropped, not just one step: moves of 3 and 2 pixels make 5, steer
            // right, and the extra pixel is lost.
            accumulatorX = 0;
        }
        if (accumulatorY >= kMouseStep || accumulatorY <= -kMouseStep) {
            down = accumulatorY > 0;
            up = accumulatorY <= 0;
            accumulatorY = 0;
        }
    }
    lastX = x;
    lastY = y;
}

void SceneInput::centreCursor() {
    inputSource().setCursorPosition(centreX, centreY);
    // Keeps the jump out of the steering: the next move is measured from the centre, not from
    // where the pointer was.
    lastX = centreX;
    lastY = centreY;
}
