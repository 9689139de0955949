/*
 * Peeks before each GetMessageA, so that an empty queue ends the turn instead of blocking it.
 */
#include "desktop/MessageQueue.h"

#include <windows.h>

bool dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}
