// Number helpers shared by the stored scene classes; the per-encoding reading and writing helpers
// they use are in persistence/ContentsIo.h.
#pragma once

#include "engine/anim/WholeNumbers.h"
#include "persistence/ContentsIo.h"

namespace sceneio {

// ---- numbers ------------------------------------------------------------------------------

// The ordering of timed elements: (a - b) x 100 in single precision, truncated toward zero, so
// elements less than a hundredth of a second apart compare equal.
inline int compareTimes(float a, float b) {
    const float d = (a - b) * 100.0f;
    return truncToInt<int>(static_cast<double>(d));
}

}  // namespace sceneio
