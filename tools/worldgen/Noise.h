// Small deterministic helpers for procedural content: a seeded random generator, tileable value
// noise with fractal sums, and colour arithmetic. Everything here is pure and repeatable, so the
// same build always writes the same worlds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace worldgen {

constexpr float kPi = 3.14159265358979f;

// xorshift-style generator; the same seed gives the same sequence on every platform.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) { next(); }
    std::uint32_t next() {
        std::uint32_t x = state_;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state_ = x ? x : 0x12345678u;
        return state_;
    }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

inline std::uint32_t hash3(int x, int y, std::uint32_t seed) {
    std::uint32_t h =
        seed * 0x27d4eb2du ^ static_cast<std::uint32_t>(x) * 0x85ebca6bu ^ static_cast<std::uint32_t>(y) * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

inline float lattice(int x, int y, std::uint32_t seed) { return (hash3(x, y, seed) & 0xFFFFFF) * (1.0f / 16777215.0f); }

inline float smooth(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

inline int wrapIndex(int i, int period) {
    if (period <= 0) return i;
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// Value noise in [0, 1]; with a period (in lattice cells) it tiles in that direction.
inline float valueNoise(float x, float y, std::uint32_t seed, int periodX = 0, int periodY = 0) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const int x0 = wrapIndex(ix, periodX), x1 = wrapIndex(ix + 1, periodX);
    const int y0 = wrapIndex(iy, periodY), y1 = wrapIndex(iy + 1, periodY);
    const float a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
    const float c = lattice(x0, y1, seed), d = lattice(x1, y1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

// Fractal sum of octaves, normalised to [0, 1]. Periods double with each octave, so a tileable
// base stays tileable.
inline float fbm(float x, float y, std::uint32_t seed, int octaves, int periodX = 0, int periodY = 0,
                 float gain = 0.5f) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + 101u * o, periodX, periodY);
        norm += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

// Ridged fractal: sharp crests where plain noise crosses its middle.
inline float ridged(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        const float n = 1.0f - std::fabs(valueNoise(x, y, seed + 733u * o) * 2.0f - 1.0f);
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
    }
    return sum / norm;
}

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    Colour() = default;
    constexpr Colour(float cr, float cg, float cb, float ca = 1.0f) : r(cr), g(cg), b(cb), a(ca) {}
};

// t is clamped to [0, 1]: palettes add several weights and must never extrapolate.
inline Colour mix(const Colour& x, const Colour& y, float t) {
    t = clamp01(t);
    return Colour(lerp(x.r, y.r, t), lerp(x.g, y.g, t), lerp(x.b, y.b, t), lerp(x.a, y.a, t));
}
inline Colour scaled(const Colour& c, float s) { return Colour(c.r * s, c.g * s, c.b * s, c.a); }
inline Colour rgb(int r, int g, int b) { return Colour(r / 255.0f, g / 255.0f, b / 255.0f); }
inline unsigned char toByte(float v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace worldgen
