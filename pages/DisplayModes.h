// The six full-screen display modes the settings pages offer (the screen saver's Display page and
// the launcher's game display page), and how a stored width and depth select one of them.
#pragma once

#include <cstdint>

struct DisplayModeChoice {
    const char* text;  // as the mode list shows it, inner blanks included
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
};

constexpr int displayModeCount = 6;
// In list order: 640 x 480, 800 x 600, 1024 x 768 at 16 bits, then the same at 32 bits.
extern const DisplayModeChoice displayModes[displayModeCount];

// The list entry for a stored mode. Only the width and the depth count (the height is never
// compared): 16 bits with width 800 gives 1, 1024 gives 2; 32 bits with 640, 800 or 1024 gives 3, 4
// or 5; anything else gives 0.
int displayModeIndex(std::int32_t width, std::int32_t bitsPerPixel);

// The mode stored for a list entry; no selection (any index outside 0 to 5) gives 800 x 600 x 16.
DisplayModeChoice displayModeAt(int index);
