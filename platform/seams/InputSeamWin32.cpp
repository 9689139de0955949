/*
 * Passes the input calls straight to the Windows API, converting only types and results.
 */
#include "platform/seams/InputSeam.h"

#include <windows.h>

namespace {
class SystemInput : public InputSource {
public:
    bool cursorPosition(std::int32_t& x, std::int32_t& y) override {
        POINT p;
        // On failure x and y keep whatever the caller had in them.
        if (!GetCursorPos(&p)) return false;
        x = static_cast<std::int32_t>(p.x);
        y = static_cast<std::int32_t>(p.y);
        return true;
    }
    void* setCursor(void* cursor) override { return SetCursor(static_cast<HCURSOR>(cursor)); }
    bool setCursorPosition(std::int32_t x, std::int32_t y) override { return SetCursorPos(x, y) != 0; }
    std::uint16_t asyncKeyState(int virtualKey) override {
        // The system returns a signed short, negative while the key is down; unsigned, it can be
        // tested against 0x8000.
        return static_cast<std::uint16_t>(GetAsyncKeyState(virtualKey));
    }
    // The high word names the kinds of message in the queue now.
    bool inputWaiting() override { return HIWORD(GetQueueStatus(QS_INPUT)) != 0; }
};
}  // namespace

InputSource& InputSource::system() {
    static SystemInput input;
    return input;
}
