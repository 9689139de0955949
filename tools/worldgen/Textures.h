// Procedural images and their conversion into the engine's textures. Every generator is
// deterministic (seeded) and returns an image whose sides are powers of two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Noise.h"

class KVOpenGLTexture;
class KVOpenGLAnimatedTexture;

namespace worldgen {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Colour> px;
    Image(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w) * h) {}
    Colour& at(int x, int y) { return px[static_cast<std::size_t>(y) * width + x]; }
    const Colour& at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

// A texture holding the image. withAlpha: stored with 4 bytes per pixel (needed by every texture
// that an alpha-tested or blended object wears); otherwise 3. The file name is unique per name.
KVOpenGLTexture* makeTexture(const std::string& name, const Image& image, bool withAlpha, float sortKey = 0.0f);
// A texture sequence: frame i starts at i x frameTime and the last one is shown for frameTime.
KVOpenGLAnimatedTexture* makeSequence(const std::string& name, const std::vector<Image>& frames, bool withAlpha,
                                      float frameTime);

struct SkyStyle {
    Colour zenith, horizon, ground;
    Colour sun;
    float sunAzimuth = 0.0f;     // degrees, 0 = +x, 90 = -z
    float sunElevation = 20.0f;  // degrees
    float sunSize = 1.0f;
    float glow = 0.6f;  // strength of the haze around the sun
    Colour cloud;
    float cloudCover = 0.4f;  // 0 clear .. 1 overcast
    float stars = 0.0f;       // 0 none .. 1 many
    std::uint32_t seed = 1;
};
// Equirectangular strip of the upper hemisphere: u = azimuth (one turn), v = elevation from -10
// to 90 degrees.
Image skyImage(const SkyStyle& style, int width = 512, int height = 128);
// The colour of the sky at the horizon, looking at the given azimuth (for fog colours).
Colour skyHorizon(const SkyStyle& style);

// Neutral, tileable ground detail around 0.85 brightness with a faint tint.
Image groundDetail(std::uint32_t seed, const Colour& tint, int size = 128, float contrast = 0.25f);
// Layered rock with strata, tileable.
Image rockImage(std::uint32_t seed, const Colour& base, const Colour& vein, int size = 128);
// Sand ripples, tileable.
Image sandImage(std::uint32_t seed, const Colour& base, int size = 128);
// Water ripple frames that loop: n tileable frames.
std::vector<Image> waterFrames(std::uint32_t seed, const Colour& deep, const Colour& light, float alpha, int n,
                               int size = 64);
// Falling water streaks scrolling down, n frames that loop.
std::vector<Image> waterfallFrames(std::uint32_t seed, int n, int width = 32, int height = 128);
// A pulsing glow (crystals, beacons): n frames.
std::vector<Image> glowFrames(const Colour& core, const Colour& halo, int n, int size = 64);
// An explosion: n frames from flash to smoke.
std::vector<Image> fireballFrames(std::uint32_t seed, int n, int size = 64);

enum class TreeKind { Pine, Broadleaf, Palm, Cactus, Shrub };
// A cut-out tree on a transparent background (alpha 0 or 1).
Image treeImage(TreeKind kind, std::uint32_t seed, const Colour& leaf, const Colour& trunk, int width = 64,
                int height = 128);
// A soft cloud puff with a smooth alpha edge.
Image cloudPuff(std::uint32_t seed, const Colour& light, const Colour& shade, int size = 128);
// Stripes and spots for the creatures.
Image creatureSkin(std::uint32_t seed, const Colour& a, const Colour& b, int size = 64);
// Brushed metal with panel lines.
Image metalImage(std::uint32_t seed, const Colour& base, int size = 32);
// Plain white (for objects coloured by their vertices).
Image whiteImage(int size = 8);
// Weathered stone blocks.
Image stoneBlocks(std::uint32_t seed, const Colour& base, int size = 128);

}  // namespace worldgen
