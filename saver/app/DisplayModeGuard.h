// Puts the desktop's display mode back when a saver run that switched it ends, whichever way it
// ends: a normal return, an early return or an exception.
#pragma once

#include "settings/DisplayMode.h"

class DisplayModeGuard {
public:
    DisplayModeGuard() = default;
    ~DisplayModeGuard() { restore(); }
    DisplayModeGuard(const DisplayModeGuard&) = delete;
    DisplayModeGuard& operator=(const DisplayModeGuard&) = delete;

    // Switches to the configured mode; the mode is restored later even when the system reported no
    // change (a refused change may still have left the display in another mode).
    void change(int fullScreen, int bitsPerPixel, int width, int height) {
        changeDisplayMode(fullScreen, bitsPerPixel, width, height);
        armed_ = true;
    }
    // Restores the mode now (once).
    void restore() {
        if (!armed_) return;
        armed_ = false;
        restoreDisplayMode();
    }

private:
    bool armed_ = false;
};
