// SceneInput: the scene director's input state. The device mode (keyboard, joystick or mouse),
// the cursor zones of the window (its rectangle, a centred inner box of 30 % of its width and
// height, its centre), the last pointer position and the mouse movement accumulators, the fire
// flag, the four direction flags and whether input is read at all. The director polls the cursor
// and the keyboard every frame; the game's window code feeds joystick and mouse messages in.
// The cursor and key calls go through platform/seams/InputSeam.h.
#pragma once

#include <cstdint>

// A rectangle in screen coordinates, laid out like the system's RECT (four 32-bit values).
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The same rectangle from the system's RECT (or any type with those four members).
template <typename Rect>
ScreenRect screenRectOf(const Rect& r) {
    ScreenRect s;
    s.left = static_cast<std::int32_t>(r.left);
    s.top = static_cast<std::int32_t>(r.top);
    s.right = static_cast<std::int32_t>(r.right);
    s.bottom = static_cast<std::int32_t>(r.bottom);
    return s;
}

// The system's point-in-rectangle rule: left and top inclusive, right and bottom exclusive.
inline bool pointInRect(const ScreenRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class SceneInput {
public:
    enum Mode : std::int32_t { Keyboard = 0, Joystick = 1, Mouse = 2 };

    // Joystick axes report 0..65535 around this centre; a deflection under the dead zone steers
    // nothing. Mouse movement steers in steps of this many pixels.
    static constexpr std::int32_t kJoystickCentre = 0x8000;
    static constexpr std::int32_t kJoystickDeadZone = 3000;
    static constexpr std::int32_t kMouseStep = 4;

    // ---- fields, in declared order ----
    std::int32_t inputMode = Keyboard;
    void* savedCursor = nullptr;  // cursor shape to restore when the pointer leaves the window
    ScreenRect windowRect;
    ScreenRect innerBox;
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
    std::int32_t accumulatorX = 0;
    std::int32_t accumulatorY = 0;
    std::int32_t firePressed = 0;
    std::int32_t left = 0;
    std::int32_t up = 0;
    std::int32_t right = 0;
    std::int32_t down = 0;
    std::int32_t active = 0;  // 1 while input is read

    void activate() { active = 1; }
    void deactivate() { active = 0; }
    // activate; returns 0.
    int enable();

    // windowRect = rect; the centre and the inner box (30 % of width and height, centred, integer
    // arithmetic); the last pointer position = the centre.
    void setZones(const ScreenRect& rect);

    // Cursor over the window: hides it and becomes active; off the window: shows the saved cursor
    // and becomes inactive. In mouse mode a cursor outside the inner box steers by its side of the
    // box (and clears the accumulators). Returns 0.
    int pollCursor();
    // Keyboard mode only: the arrow keys into the direction flags; space or control into fire.
    // Returns 0.
    int pollKeyboard();

    // ---- the game window's handlers ----
    // Joystick mode: an axis deflected by at least the dead zone sets its pair of direction flags.
    void onJoystickMove(std::int32_t x, std::int32_t y);
    // Joystick mode: fire = pressed.
    void onJoystickButton(std::uint32_t buttons, int pressed);
    // Mouse mode: fire = pressed.
    void onMouseButton(std::uint32_t keys, int pressed);
    // Mouse mode: movement inside the inner box accumulates and steers every kMouseStep pixels; the
    // last position follows the pointer in every case.
    void onMouseMove(std::int32_t x, std::int32_t y);
    // Moves the cursor to the centre; the last position = the centre.
    void centreCursor();
};
