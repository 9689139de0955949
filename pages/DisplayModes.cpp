/*
 * Holds the mode table and translates between its positions and stored values, with a fallback in
 * both directions.
 */
#include "pages/DisplayModes.h"

const DisplayModeChoice displayModes[displayModeCount] = {
    {"640 x 480   16bit", 640, 480, 16}, {"800 x 600   16bit", 800, 600, 16}, {"1024 x 768  16bit", 1024, 768, 16},
    {"640 x 480   32bit", 640, 480, 32}, {"800 x 600   32bit", 800, 600, 32}, {"1024 x 768  32bit", 1024, 768, 32},
};

int displayModeIndex(std::int32_t width, std::int32_t bitsPerPixel) {
    for (int i = 0; i < displayModeCount; ++i)
        if (displayModes[i].width == width && displayModes[i].bitsPerPixel == bitsPerPixel) return i;
    // Width 1280 at 32 bits matches no entry and so selects 640 x 480 at 16 bits.
    return 0;
}

DisplayModeChoice displayModeAt(int index) {
    if (index < 0 || index >= displayModeCount) return displayModes[1];
    return displayModes[index];
}
