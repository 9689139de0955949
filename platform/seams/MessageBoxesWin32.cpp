/*
 * Shows real message boxes through MessageBoxA, which blocks the calling thread until the user has
 * answered the box.
 */
#include <windows.h>

#include "platform/seams/MessageBoxes.h"

namespace {

class Win32Messages : public MessageBoxes {
public:
    int show(void* owner, const char* text, const char* caption, unsigned type) override {
        return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
    }
};

}  // namespace

MessageBoxes& MessageBoxes::system() {
    static Win32Messages boxes;
    return boxes;
}
