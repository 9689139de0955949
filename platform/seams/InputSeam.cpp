/*
 * Supplies the input source for builds without Windows, where each query reports failure or
 * nothing pressed and inputWaiting keeps the base class's false.
 */
#include "platform/seams/InputSeam.h"

#ifndef _WIN32
namespace {
// No window system: no cursor, no keys.
class NoInput : public InputSource {
public:
    bool cursorPosition(std::int32_t&, std::int32_t&) override { return false; }
    void* setCursor(void*) override { return nullptr; }
    bool setCursorPosition(std::int32_t, std::int32_t) override { return false; }
    std::uint16_t asyncKeyState(int) override { return 0; }
};
}  // namespace

InputSource& InputSource::system() {
    static NoInput none;
    return none;
}
#endif
