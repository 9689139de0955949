// Number helpers shared by the stored scene classes; the per-encoding reading and writing helpers
// they use are in persistence/ContentsIo.h.
#pragma once

#include <cmath>
#include <limits>

#include "persistence/ContentsIo.h"

namespace sceneio {

// ---- numbers ------------------------------------------------------------------------------

// Truncation toward zero that never overflows: NaN gives 0, values beyond the int range saturate.
inline int truncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The ordering of timed elements: (a - b) x 100 in single precision, truncated toward zero, so
// elements less than a hundredth of a second apart compare equal.
inline int compareTimes(float a, float b) {
    const float d = (a - b) * 100.0f;
    return truncToInt(static_cast<double>(d));
}

}  // namespace sceneio
