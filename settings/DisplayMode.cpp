/*
 * Keeps the desktop's mode in four globals and measures every requested mode against them.
 * captureDesktopMode has to succeed before changeDisplayMode is called, because until then depth
 * and size are 0 and ordinary requests all count as changes. Both reach the screen through the
 * display system that the seam currently holds.
 */
#include "settings/DisplayMode.h"

#include "platform/seams/Seam.h"

int desktopBits = 0;
int desktopWidth = 0;
int desktopHeight = 0;
int desktopRefresh = -1;

namespace {

DisplaySystem& displaySystem() { return Seam<DisplaySystem>::current(); }

}  // namespace

int captureDesktopMode() {
    ScreenFacts facts;
    if (!displaySystem().queryScreen(facts)) return 0;
    desktopBits = facts.bitsPerPixel;
    desktopWidth = facts.width;
    desktopHeight = facts.height;
    // A rate of 60 is kept, while 0 or 1 becomes -1, which makes changeDisplayMode leave the
    // frequency out of its request.
    desktopRefresh = (facts.refresh == 0 || facts.refresh == 1) ? -1 : facts.refresh;
    return 1;
}

int changeDisplayMode(int fullScreen, int bitsPerPixel, int width, int height) {
    DisplayModeRequest mode;
    bool changed = false;
    // The desktop's refresh rate is kept; it is not a change of its own.
    if (desktopRefresh != -1) {
        mode.fields |= displayFieldFrequency;
        mode.frequency = static_cast<std::uint32_t>(desktopRefresh);
    }
    if (bitsPerPixel != desktopBits) {
        mode.fields |= displayFieldBitsPerPel;
        mode.bitsPerPel = static_cast<std::uint32_t>(bitsPerPixel);
        changed = true;
    }
    // Without fullScreen a differing size is ignored, so only the depth can cause a switch.
    if (fullScreen != 0 && (width != desktopWidth || height != desktopHeight)) {
        mode.fields |= displayFieldPelsWidth | displayFieldPelsHeight;
        mode.width = static_cast<std::uint32_t>(width);
        mode.height = static_cast<std::uint32_t>(height);
        changed = true;
    }
    if (!changed) return 0;
    displaySystem().changeSettings(&mode, fullScreen != 0 ? displayChangeFullScreen : 0);
    return 1;
}

int restoreDisplayMode() {
    displaySystem().changeSettings(nullptr, 0);
    return 1;
}
