// The input calls of the scene director as one seam: the cursor position, the cursor shape,
// moving the cursor, and the asynchronous key states. Seam<InputSource>::current() is the system's
// implementation (InputSeamWin32.cpp) unless a stand-in is installed; a native build without one
// sees no cursor and no key down.
#pragma once

#include <cstdint>

#include "platform/seams/Seam.h"

// Virtual-key codes the director reads (the system's values).
namespace keys {
constexpr int kSpace = 0x20;
constexpr int kControl = 0x11;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
}  // namespace keys

class InputSource {
public:
    virtual ~InputSource() = default;
    // The cursor position in screen coordinates; false when it cannot be read.
    virtual bool cursorPosition(std::int32_t& x, std::int32_t& y) = 0;
    // Sets the cursor shape (null hides the cursor); returns the previous shape.
    virtual void* setCursor(void* cursor) = 0;
    // Moves the cursor; false when that fails.
    virtual bool setCursorPosition(std::int32_t x, std::int32_t y) = 0;
    // The key's asynchronous state: bit 0x8000 set while the key is down.
    virtual std::uint16_t asyncKeyState(int virtualKey) = 0;
    // True when input (a key, a mouse button or movement) waits: the system's implementation looks
    // in the calling thread's message queue; a program whose frames run on a thread of their own
    // answers with what its window's thread saw arrive (FrameInput).
    virtual bool inputWaiting() { return false; }

    // The system's implementation.
    static InputSource& system();
};

inline InputSource& inputSource() { return Seam<InputSource>::current(); }
