// The programs' icons, drawn in code: "saver" (a ringed planet under a starry sky, the screen
// saver's configuration dialog), "game" (a Zibbet, the stand-alone game's window) and "launcher" (a
// rocket on a night badge, the launcher).
#pragma once

#include <string>
#include <vector>

#include "Raster.h"

namespace resgen {

// The names iconDesign knows.
std::vector<std::string> iconDesigns();
// Draws the named design at size x size pixels; false for an unknown name.
bool drawIcon(const std::string& design, int size, Canvas& out);

}  // namespace resgen
