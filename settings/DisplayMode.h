// The desktop's display mode, captured once at start-up, and switching to and back from the
// configured full-screen mode. The system calls go through DisplaySystem so the decisions can be
// checked without a display; Windows builds use the real one by default.
#pragma once

#include <cstdint>

// Desktop mode, process-wide; captureDesktopMode fills them.
extern int desktopBits;     // initially 0
extern int desktopWidth;    // initially 0
extern int desktopHeight;   // initially 0
extern int desktopRefresh;  // Hz; -1 when unknown (initially -1)

// Field flags and the full-screen flag, with the values of the system's display-mode record.
constexpr std::uint32_t displayFieldBitsPerPel = 0x00040000;
constexpr std::uint32_t displayFieldPelsWidth = 0x00080000;
constexpr std::uint32_t displayFieldPelsHeight = 0x00100000;
constexpr std::uint32_t displayFieldFrequency = 0x00400000;
constexpr std::uint32_t displayChangeFullScreen = 0x00000004;

// What changeDisplayMode asks of the system: the fields named by `fields` are set.
struct DisplayModeRequest {
    std::uint32_t fields = 0;
    std::uint32_t bitsPerPel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frequency = 0;
};

struct ScreenFacts {
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    int refresh = 0;  // as the device reports it; 0 and 1 mean "the device's default"
};

class DisplaySystem {
public:
    virtual ~DisplaySystem() = default;
    // The screen's depth, size and refresh rate; false when no memory DC compatible with the screen
    // can be made.
    virtual bool queryScreen(ScreenFacts& facts) = 0;
    // Switches to the mode (null: back to the mode stored in the registry) with the given flags.
    virtual void changeSettings(const DisplayModeRequest* mode, std::uint32_t flags) = 0;

    // The system's own (the real one on Windows; natively one without a screen). The one in use is
    // Seam<DisplaySystem>::current(): tests put a fake in with SeamOverride.
    static DisplaySystem& system();
};

// 1, or 0 when the screen cannot be queried (the desktop values then stay as they were).
int captureDesktopMode();
// Asks for the configured depth, and with fullScreen set for the configured size, keeping the
// desktop's refresh rate. 1 when a change was asked of the system, 0 when nothing differs.
int changeDisplayMode(int fullScreen, int bitsPerPixel, int width, int height);
// Back to the registry's mode; 1.
int restoreDisplayMode();
