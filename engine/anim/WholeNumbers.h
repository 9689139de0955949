// Floating-point values turned into integers where stored data or game state can reach the value:
// a damaged file may hold NaN, infinities or values far beyond any integer type, and converting
// those with a plain cast is undefined behaviour.
#pragma once

#include <cstdint>
#include <limits>

// v truncated toward zero into Int: NaN gives 0, values beyond Int's range give its nearest end.
template <class Int = std::int32_t>
constexpr Int truncToInt(double v) {
    static_assert(std::numeric_limits<Int>::is_integer, "an integer type");
    if (!(v == v)) return 0;
    // The ends as doubles: the lowest is a power of two (exact); the highest rounds up to the next
    // power of two, so a value at or above it is out of range.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double beyond = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (v >= beyond) return std::numeric_limits<Int>::max();
    if (v <= lowest) return std::numeric_limits<Int>::lowest();
    return static_cast<Int>(v);
}
