// Windows icon files (.ico): one or more square images, each stored as a 32-bit BGRA bitmap with
// its alpha channel and the 1-bit transparency mask that older systems draw with.
#pragma once

#include <cstdint>
#include <vector>

#include "Raster.h"

namespace resgen {

// The bytes of an icon file holding the pictures in the order given.
std::vector<std::uint8_t> iconFile(const std::vector<Canvas>& images);

}  // namespace resgen
