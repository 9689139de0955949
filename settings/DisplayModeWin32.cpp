// The real display: GDI for the desktop's mode, ChangeDisplaySettingsA for switching.
#include "settings/DisplayMode.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace {

// The display-mode record is handed over in its 148-byte form (without the panning fields): every
// field the switch sets lies inside it.
constexpr WORD displayModeRecordSize = 148;
// Windows takes dmSize as the record's length, so a field beyond it could not be relied on to take
// effect.
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) + sizeof(DWORD) <= displayModeRecordSize,
              "the fields we set lie inside the short record");
static_assert(sizeof(DEVMODEA) >= displayModeRecordSize, "the record is at least that long");

class Win32DisplaySystem : public DisplaySystem {
public:
    bool queryScreen(ScreenFacts& facts) override {
        // A null source gives a memory DC compatible with the screen, so the depth and refresh
        // rate read from it are the screen's.
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return false;
        facts.bitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
        facts.width = GetSystemMetrics(SM_CXSCREEN);
        facts.height = GetSystemMetrics(SM_CYSCREEN);
        facts.refresh = GetDeviceCaps(dc, VREFRESH);
        DeleteDC(dc);
        return true;
    }

    void changeSettings(const DisplayModeRequest* mode, std::uint32_t flags) override {
        if (!mode) {
            ChangeDisplaySettingsA(nullptr, 0);
            return;
        }
        DEVMODEA record;
        // Zeroing also sets dmDriverExtra to 0, which tells Windows that no driver data follows
        // the record.
        std::memset(&record, 0, sizeof record);
        record.dmSize = displayModeRecordSize;
        // All four values are copied below, but only those flagged here count; the others are
        // ignored.
        record.dmFields = mode->fields;
        record.dmBitsPerPel = mode->bitsPerPel;
        record.dmPelsWidth = mode->width;
        record.dmPelsHeight = mode->height;
        record.dmDisplayFrequency = mode->frequency;
        // The flags changeDisplayMode passes, 0 or full screen, do not store the mode in the
        // registry, so the null request above can still find the former one there.
        ChangeDisplaySettingsA(&record, flags);
    }
};

// The flags reach Windows unconverted, so the header's own constants must equal the system's.
static_assert(displayFieldBitsPerPel == DM_BITSPERPEL, "field flag");
static_assert(displayFieldPelsWidth == DM_PELSWIDTH, "field flag");
static_assert(displayFieldPelsHeight == DM_PELSHEIGHT, "field flag");
static_assert(displayFieldFrequency == DM_DISPLAYFREQUENCY, "field flag");
static_assert(displayChangeFullScreen == CDS_FULLSCREEN, "change flag");

}  // namespace

DisplaySystem& DisplaySystem::system() {
    static Win32DisplaySystem system;
    return system;
}
