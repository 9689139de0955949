/*
 * Builds images pixel by pixel from seeded noise and plain formulas, then turns them into engine
 * textures. A generator fills an Image, or a vector of them for an animation; makeTexture() copies
 * one into a new KVOpenGLTexture and makeSequence() does so for a whole run of frames. Nothing is
 * kept between calls, so a result depends on the arguments alone. Row 0 is the bottom of an image.
 * Surfaces meant to repeat sample noise at x / size with a matching period, while single pictures
 * sample pixel centres at (x + 0.5) / size.
 */
#include "Textures.h"

#include <cmath>

#include "engine/scene/KVOpenGLTexture.h"

namespace worldgen {

namespace {

// Squared distance; the crown shapes in treeImage() take the root themselves.
float dist2(float x0, float y0, float x1, float y1) { return (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1); }

// Blends c over the pixel with coverage a.
void over(Colour& dst, const Colour& c, float a) {
    // Coverage is clamped first, since callers pass products of noise that may leave 0..1 and
    // would push the blend past c.
    a = clamp01(a);
    dst.r = lerp(dst.r, c.r, a);
    dst.g = lerp(dst.g, c.g, a);
    dst.b = lerp(dst.b, c.b, a);
    // Alpha only rises here: painting a faint layer over an opaque pixel leaves it opaque.
    dst.a = std::max(dst.a, a);
}

}  // namespace

// Returns a new texture that the caller has to hand on or delete. Colours are converted to bytes
// in row order, so image row 0 becomes the first row of the pixel buffer.
KVOpenGLTexture* makeTexture(const std::string& name, const Image& image, bool withAlpha, float sortKey) {
    auto* t = new KVOpenGLTexture();
    t->name = KitString(name);
    // A non-zero sort key becomes part of the file name, written with six decimals: name "w.1"
    // with key 0.125 gives "generated/w.1#0.125000". Key 0 adds no suffix.
    t->fileName = KitString("generated/" + name + (sortKey != 0.0f ? "#" + std::to_string(sortKey) : std::string()));
    t->width = image.width;
    t->height = image.height;
    t->hasAlpha = withAlpha ? 1 : 0;
    t->sortKey = sortKey;
    // The loop below writes four bytes per pixel whether or not withAlpha is set, so the buffer
    // must hold width x height x 4 bytes.
    t->allocatePixels(image.width, image.height);
    unsigned char* p = t->pixels;
    for (const Colour& c : image.px) {
        *p++ = toByte(c.r);
        *p++ = toByte(c.g);
        *p++ = toByte(c.b);
        // A texture stored without alpha reads back with the alpha byte 1; keep memory the same.
        *p++ = withAlpha ? toByte(c.a) : 1;
    }
    return t;
}

// Wraps each image in its own texture and collects them in one sequence. An empty frames vector
// gives a sequence without frames.
KVOpenGLAnimatedTexture* makeSequence(const std::string& name, const std::vector<Image>& frames, bool withAlpha,
                                      float frameTime) {
    auto* seq = new KVOpenGLAnimatedTexture();
    seq->name = KitString(name);
    seq->fileName = KitString("generated/" + name + ".seq");
    seq->frameDuration = frameTime;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The sort key is the frame's start time: with a frameTime of 0.1, frames 0, 1 and 2 get
        // 0, 0.1 and 0.2. Keys rise with the index, so ordering by key keeps the playing order.
        KVOpenGLTexture* f =
            makeTexture(name + "." + std::to_string(i), frames[i], withAlpha, static_cast<float>(i) * frameTime);
        seq->frames.insert(f);
    }
    return seq;
}

// ---- sky ------------------------------------------------------------------------------------

static Colour skyAt(const SkyStyle& s, float azimuthDeg, float elevationDeg, float u, float v) {
    // Layers are painted back to front: gradient, sun glow, stars, clouds, sun disc. Their order
    // matters, because clouds have to cover the stars, and the disc goes on last so that clouds do
    // not hide it.
    const float e = elevationDeg;
    Colour c;
    if (e < 0.0f) {
        // Fades from the horizon colour at 0 degrees to the full ground colour at -8. The branch
        // above the horizon also starts from the horizon colour, so the two meet without a step.
        c = mix(s.horizon, s.ground, smoothstep(0.0f, -8.0f, e));
    } else {
        // An exponent below 1 makes the horizon colour give way quickly: at 9 degrees the zenith
        // share is already 0.28, at 45 degrees 0.68.
        const float t = std::pow(clamp01(e / 90.0f), 0.55f);
        c = mix(s.horizon, s.zenith, t);
    }
    // Sun glow: angular distance to the sun.
    const float az = azimuthDeg * kPi / 180.0f, el = elevationDeg * kPi / 180.0f;
    const float saz = s.sunAzimuth * kPi / 180.0f, sel = s.sunElevation * kPi / 180.0f;
    // Both directions are unit vectors with y up; the minus on z makes azimuth 90 point along -z,
    // as SkyStyle defines it.
    const float dx = std::cos(el) * std::cos(az), dy = std::sin(el), dz = -std::cos(el) * std::sin(az);
    const float sx = std::cos(sel) * std::cos(saz), sy = std::sin(sel), sz = -std::cos(sel) * std::sin(saz);
    const float cosA = dx * sx + dy * sy + dz * sz;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
    // hence the clamp.
    const float angle = std::acos(std::min(1.0f, std::max(-1.0f, cosA))) * 180.0f / kPi;
    // A tight halo plus a weaker wide one. With glow 0.6 the sum is 0.81 at the sun itself and
    // about 0.37 at 18 degrees from it.
    const float halo = s.glow * std::exp(-angle / 18.0f) + 0.35f * s.glow * std::exp(-angle / 55.0f);
    // Below -2 degrees only 30 percent of the glow is kept, so the ground part of the strip does
    // not light up like the sky.
    c = mix(c, s.sun, clamp01(halo) * (e > -2.0f ? 1.0f : 0.3f));
    // Stars on dark skies.
    if (s.stars > 0.0f && e > 5.0f) {
        // Stars live on a fixed grid of 1024 x 256 cells. At the default 512 x 128 each pixel
        // falls into a cell of its own, so a star is one pixel; a larger image would show it as a
        // block.
        const int sxI = static_cast<int>(u * 1024.0f), syI = static_cast<int>(v * 256.0f);
        const float h = lattice(sxI, syI, s.seed + 77u);
        // The star setting lowers the threshold: 1 gives 0.996, 0.5 gives 0.998. The second
        // lattice lookup uses another seed, so brightness is independent of which cells were
        // picked.
        if (h > 1.0f - 0.004f * s.stars) {
            const float b = 0.5f + 0.5f * lattice(sxI, syI, s.seed + 78u);
            c = mix(c, Colour(1.0f, 1.0f, 0.95f), b * smoothstep(5.0f, 25.0f, e));
        }
    }
    // Clouds: a tileable field, stretched towards the horizon.
    if (s.cloudCover > 0.0f && e > -2.0f) {
        // Rows are sampled further apart near the horizon, which squeezes the clouds there as if a
        // flat layer were seen edge on. The factor is 1 at the zenith; the floor of 0.12 caps it
        // at 8.3, reached below about 7 degrees.
        const float stretch = 1.0f / std::max(0.12f, std::sin(std::max(e, 1.0f) * kPi / 180.0f));
        const float n = fbm(u * 8.0f, (v * 3.0f) * stretch * 0.6f + 0.5f * u, s.seed + 5u, 5, 8, 0, 0.55f);
        // More cover lowers both thresholds and widens the gap between them. Cover 0.4 starts
        // clouds at noise 0.66 and completes them at 0.81; cover 1 uses 0.15 and 0.45.
        const float cover = smoothstep(1.0f - s.cloudCover * 0.85f, 1.05f - s.cloudCover * 0.6f, n);
        // Fades in above the horizon and out towards the zenith, where the strip pinches to a point.
        const float fade = smoothstep(-2.0f, 6.0f, e) * (1.0f - smoothstep(55.0f, 80.0f, e));
        // Clouds close to the sun take up its colour, using the same halo value as the glow behind
        // them.
        Colour lit = mix(s.cloud, s.sun, clamp01(halo * 0.8f));
        const float shade = 0.75f + 0.25f * fbm(u * 16.0f, v * 6.0f, s.seed + 9u, 3, 16, 0);
        // Capped at 0.92, so a little sky shows through even the thickest cloud.
        over(c, scaled(lit, shade), cover * fade * 0.92f);
    }
    // The sun disc.
    const float disc = smoothstep(2.2f * s.sunSize, 1.4f * s.sunSize, angle);
    // A sun at -2 degrees or lower gets no disc, though its glow still colours the sky.
    c = mix(c, Colour(1.0f, 0.98f, 0.9f), disc * (s.sunElevation > -2.0f ? 1.0f : 0.0f));
    c.a = 1.0f;
    return c;
}

// Maps columns to a full turn of azimuth and rows to -10..90 degrees of elevation, from the bottom
// up. With 128 rows, row 0 looks at about -9.6 degrees.
Image skyImage(const SkyStyle& style, int width, int height) {
    Image img(width, height);
    for (int y = 0; y < height; ++y) {
        const float v = (y + 0.5f) / height;
        const float elevation = -10.0f + v * 100.0f;
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            img.at(x, y) = skyAt(style, u * 360.0f, elevation, u, v);
        }
    }
    return img;
}

// Takes 36 samples, one every 10 degrees, through the same skyAt() that paints the strip, so glow
// and low clouds tint the fog colour as well.
Colour skyHorizon(const SkyStyle& style) {
    // Averaged around the horizon a little above it, where the fog meets the sky.
    Colour sum(0, 0, 0);
    const int n = 36;
    for (int i = 0; i < n; ++i) {
        const float u = (i + 0.5f) / n;
        // The two heights must agree: v = 0.115 is the row where skyImage() has -10 + 11.5 = 1.5
        // degrees. When changing one, change the other.
        Colour c = skyAt(style, u * 360.0f, 1.5f, u, 0.115f);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
    }
    return Colour(sum.r / n, sum.g / n, sum.b / n);
}

// ---- ground ---------------------------------------------------------------------------------

Image groundDetail(std::uint32_t seed, const Colour& tint, int size, float contrast) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Divided by size without the half pixel, so column size would land exactly on u = 1,
            // where the periodic noise is back at column 0.
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            // The scale of 8 equals the period of 8 passed for both axes. The pair must stay equal
            // or the edges stop matching.
            const float n = fbm(u * 8.0f, v * 8.0f, seed, 5, 8, 8, 0.6f);
            const float speck = lattice(x, y, seed + 3u);
            // With both noises at their middle value of 0.5 the brightness is 0.86; contrast
            // scales just the broad pattern, not the fine speckle.
            const float b = 0.86f + contrast * (n - 0.5f) + 0.06f * (speck - 0.5f);
            img.at(x, y) = Colour(b * tint.r, b * tint.g, b * tint.b);
        }
    return img;
}

// Rock is a stack of bent bands: low-frequency noise shifts the phase of a sine along v, and finer
// noise then varies the brightness.
Image rockImage(std::uint32_t seed, const Colour& base, const Colour& vein, int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            const float warp = fbm(u * 4.0f, v * 4.0f, seed + 1u, 4, 4, 4);
            // Six whole cycles over the height, plus a warp that itself repeats, keep top and
            // bottom edges matching. A fractional count would show a seam.
            const float strata = 0.5f + 0.5f * std::sin((v * 6.0f + warp * 1.5f) * 2.0f * kPi);
            const float n = fbm(u * 16.0f, v * 16.0f, seed + 2u, 3, 16, 16);
            // At most 35 percent vein, so the base colour dominates even in the middle of a band.
            Colour c = mix(base, vein, 0.35f * strata);
            c = scaled(c, 0.8f + 0.35f * n);
            img.at(x, y) = c;
        }
    return img;
}

Image sandImage(std::uint32_t seed, const Colour& base, int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            const float warp = fbm(u * 2.0f, v * 2.0f, seed, 3, 2, 2);
            // Ripples follow u with ten whole cycles, so left and right edges match; the warp
            // bends them by up to a few ripples as v changes.
            const float ripple = 0.5f + 0.5f * std::sin((u * 10.0f + warp * 2.0f) * 2.0f * kPi);
            const float grain = lattice(x, y, seed + 9u);
            img.at(x, y) = scaled(base, 0.85f + 0.1f * ripple + 0.08f * (grain - 0.5f));
        }
    return img;
}

// Each frame sums four sine waves moving in different directions, adds a still noise pattern and
// maps the height to colour and alpha. With n = 0 the result is empty.
std::vector<Image> waterFrames(std::uint32_t seed, const Colour& deep, const Colour& light, float alpha, int n,
                               int size) {
    std::vector<Image> frames;
    for (int f = 0; f < n; ++f) {
        // Frame n would equal frame 0, so it is not made: eight frames step by 45 degrees. The
        // waves use whole multiples of this phase, which is what closes the loop.
        const float phase = 2.0f * kPi * f / n;
        Image img(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
                // Integer wave numbers keep every frame tileable; the phase loops over the frames.
                float w = std::sin(2 * kPi * (2 * u + 1 * v) + phase) + std::sin(2 * kPi * (-1 * u + 3 * v) - phase) +
                          0.6f * std::sin(2 * kPi * (5 * u - 2 * v) + 2 * phase) +
                          0.5f * std::sin(2 * kPi * (3 * u + 5 * v) - 2 * phase);
                // 3.1 is the sum of the four amplitudes (1 + 1 + 0.6 + 0.5), so w ends up within
                // -1..1.
                w = w / 3.1f;
                const float n2 = fbm(u * 4.0f, v * 4.0f, seed, 3, 4, 4);
                const float t = clamp01(0.5f + 0.45f * w + 0.3f * (n2 - 0.5f));
                // Squaring favours the deep colour: a middle height of 0.5 takes only a quarter of
                // the light one.
                Colour c = mix(deep, light, t * t);
                const float sparkle = smoothstep(0.82f, 0.98f, t);
                c = mix(c, Colour(1, 1, 1), 0.6f * sparkle);
                c.a = clamp01(alpha + 0.15f * sparkle);
                img.at(x, y) = c;
            }
        frames.push_back(img);
    }
    return frames;
}

// All frames show one noise field, sampled further up each time, so the streaks move down. The
// sides fade to transparent.
std::vector<Image> waterfallFrames(std::uint32_t seed, int n, int width, int height) {
    std::vector<Image> frames;
    for (int f = 0; f < n; ++f) {
        Image img(width, height);
        // Over n frames the shift adds up to one image height, which is 2 in noise units and
        // equals the vertical period, so the last frame leads back into the first.
        const float shift = static_cast<float>(f) / n;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
                const float s = fbm(u * 8.0f, (v + shift) * 2.0f, seed, 4, 8, 2);
                const float streak = smoothstep(0.35f, 0.75f, s);
                Colour c = mix(Colour(0.55f, 0.7f, 0.78f), Colour(0.97f, 0.99f, 1.0f), streak);
                // Opacity ramps up over the outer 15 percent of the width on either side, which
                // hides the straight edges of the strip.
                const float edge = smoothstep(0.0f, 0.15f, u) * smoothstep(1.0f, 0.85f, u);
                c.a = clamp01((0.45f + 0.5f * streak) * edge);
                img.at(x, y) = c;
            }
        frames.push_back(img);
    }
    return frames;
}

std::vector<Image> glowFrames(const Colour& core, const Colour& halo, int n, int size) {
    std::vector<Image> frames;
    for (int f = 0; f < n; ++f) {
        // Swings from 1 in frame 0 down to 0.5 halfway through and back, so the sequence loops.
        const float pulse = 0.75f + 0.25f * std::cos(2.0f * kPi * f / n);
        Image img(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
                // Doubled so that r is 1 at the middle of each side; the corners lie beyond 1.
                const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
                // The pulse widens or narrows the falloff. The smoothstep forces alpha to zero at
                // r = 1, so the square outline of the quad stays invisible.
                const float a = clamp01(std::exp(-r * r * 5.0f / pulse) * 1.2f - 0.02f) * smoothstep(1.0f, 0.8f, r);
                // The core colour falls off much faster than alpha (18 against 5 in the exponent),
                // leaving the halo colour for the outer part.
                Colour c = mix(halo, core, clamp01(std::exp(-r * r * 18.0f) * pulse * 1.3f));
                c.a = a;
                img.at(x, y) = c;
            }
        frames.push_back(img);
    }
    return frames;
}

std::vector<Image> fireballFrames(std::uint32_t seed, int n, int size) {
    std::vector<Image> frames;
    for (int f = 0; f < n; ++f) {
        // Taken at the middle of each frame: with eight frames age runs from 0.0625 to 0.9375. The
        // sequence runs one way and does not loop.
        const float age = (f + 0.5f) / n;  // 0 flash .. 1 smoke
        // The root makes the ball grow fast and then slow down: with eight frames the radius goes
        // from 0.5 to about 0.93.
        const float radius = 0.35f + 0.6f * std::sqrt(age);
        Image img(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
                const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
                // The offset of 1 keeps the noise coordinates positive, and seed + f gives each
                // frame its own turbulence.
                const float turb = fbm((dx + 1.0f) * 6.0f, (dy + 1.0f) * 6.0f + age * 2.0f, seed + f, 4);
                // Turbulence is added to the soft edge before clamping, so it tears the outline
                // instead of just mottling the inside.
                const float body = clamp01((radius - r) / 0.25f + (turb - 0.5f) * 1.2f);
                const float heat = clamp01((1.0f - age * 1.2f) * (1.0f - r / radius) * 1.6f + (turb - 0.5f) * 0.4f);
                Colour smoke = mix(Colour(0.18f, 0.16f, 0.15f), Colour(0.45f, 0.42f, 0.4f), turb);
                Colour fire = mix(Colour(0.9f, 0.25f, 0.05f), Colour(1.0f, 0.95f, 0.6f), heat);
                Colour c = mix(smoke, fire, clamp01(heat * 1.5f + (1.0f - age) * 0.3f));
                // Older frames thin out: in the last of eight frames opacity is down to about a
                // third.
                c.a = body * (1.0f - age * 0.7f);
                img.at(x, y) = c;
            }
        frames.push_back(img);
    }
    return frames;
}

// ---- cut-outs --------------------------------------------------------------------------------

Image treeImage(TreeKind kind, std::uint32_t seed, const Colour& leaf, const Colour& trunk, int width, int height) {
    // The trunk is drawn first and the foliage over it, so leaves hide the trunk where both fall
    // on a pixel.
    Image img(width, height);
    // Empty pixels carry a dark leaf colour under alpha 0. Texture filtering mixes neighbouring
    // colours, and black here would put a dark fringe around the leaves.
    for (Colour& c : img.px) c = Colour(leaf.r * 0.5f, leaf.g * 0.5f, leaf.b * 0.5f, 0.0f);
    // Image row 0 is the bottom of the billboard (texture t = 0).
    auto paint = [&](float x, float y, const Colour& c) {
        // Writes alpha 1 only, which keeps the cut-out's alpha at 0 or 1. Pixels outside the image
        // are dropped, so callers may draw past the edges.
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        if (ix < 0 || iy < 0 || ix >= width || iy >= height) return;
        img.at(ix, iy) = Colour(c.r, c.g, c.b, 1.0f);
    };
    const float cx = width * 0.5f;
    // Trunk.
    const float trunkTop = kind == TreeKind::Palm ? 0.82f : (kind == TreeKind::Cactus ? 0.0f : 0.35f);
    const float trunkW = kind == TreeKind::Palm ? 0.05f : 0.07f;
    // A cactus has a trunkTop of 0 and skips this loop; its stem comes from the shape test below.
    for (int y = 0; y < static_cast<int>(height * trunkTop); ++y) {
        const float bend =
            kind == TreeKind::Palm ? 0.12f * width * std::pow(static_cast<float>(y) / height, 2.0f) : 0.0f;
        // The half width shrinks with height, by 40 percent if the trunk reached the full height.
        const float w = width * trunkW * (1.0f - 0.4f * y / height);
        for (int x = static_cast<int>(cx + bend - w); x <= static_cast<int>(cx + bend + w); ++x) {
            const float shade = 0.75f + 0.35f * (x - (cx + bend - w)) / (2 * w + 1);
            // Dividing y by 3 gives three rows the same random tone, which reads as bands of bark.
            paint(static_cast<float>(x), static_cast<float>(y),
                  scaled(trunk, shade * (0.9f + 0.2f * lattice(x, y / 3, seed))));
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            const float n = fbm(u * 10.0f, v * 10.0f, seed + 11u, 4);
            // The cases below set this to a rough distance inside the outline; a positive value
            // means leaf. Adding noise to it frays the edge.
            float inside = 0.0f;
            switch (kind) {
            case TreeKind::Pine: {
                // Stacked tiers narrowing upwards.
                if (v < 0.12f || v > 0.98f) break;
                const float tiers = 5.0f;
                const float tv = (v - 0.12f) / 0.86f;
                const float local = std::fmod(tv * tiers, 1.0f);
                // Each tier starts wide and narrows, then the next one jumps out again. The first
                // goes from a half width of 0.48 down to 0.22, and the second starts at 0.39.
                const float half = (1.0f - tv) * 0.46f * (0.55f + 0.45f * (1.0f - local)) + 0.02f;
                inside = half - std::fabs(u - 0.5f) + (n - 0.5f) * 0.08f;
                break;
            }
            case TreeKind::Broadleaf: {
                // An ellipse centred at 68 percent of the height; scaling v on both points
                // flattens it slightly.
                const float d = std::sqrt(dist2(u, v * 1.1f, 0.5f, 0.68f * 1.1f));
                inside = 0.42f - d + (n - 0.5f) * 0.22f;
                break;
            }
            case TreeKind::Shrub: {
                // Centred low and flattened more strongly: before noise it spans heights from
                // about 0.02 to 0.58.
                const float d = std::sqrt(dist2(u, v * 1.6f, 0.5f, 0.3f * 1.6f));
                inside = 0.45f - d + (n - 0.5f) * 0.25f;
                break;
            }
            case TreeKind::Palm: {
                // Fronds radiating from the crown.
                const float px = u - 0.5f - 0.12f * 0.67f, py = v - 0.84f;
                const float ang = std::atan2(py, px), r = std::sqrt(px * px + py * py);
                // Gives seven fronds around the crown. The absolute value lets the half-integer
                // factor 3.5 close without a break where atan2 jumps from pi to -pi.
                const float frond = std::fabs(std::sin(ang * 3.5f + 0.3f));
                inside = (frond > 0.72f ? 0.36f : 0.08f) - r + (n - 0.5f) * 0.06f;
                // Cuts off whatever hangs more than a quarter of the image height below the crown.
                if (py < -0.25f) inside = -1.0f;
                break;
            }
            case TreeKind::Cactus: {
                const float main = 0.09f - std::fabs(u - 0.5f);
                // An arm is a narrow strip around u = 0.3 or 0.7, limited to its height range; the
                // joins are short bars linking the foot of each arm to the stem.
                const float armL = (v > 0.35f && v < 0.62f) ? 0.05f - std::fabs(u - 0.3f) : -1.0f;
                const float armR = (v > 0.45f && v < 0.72f) ? 0.05f - std::fabs(u - 0.7f) : -1.0f;
                const float joinL = (v > 0.33f && v < 0.38f && u > 0.3f && u < 0.5f) ? 0.02f : -1.0f;
                const float joinR = (v > 0.43f && v < 0.48f && u > 0.5f && u < 0.7f) ? 0.02f : -1.0f;
                inside =
                    std::max(std::max(main * (v < 0.92f ? 1.0f : -1.0f), std::max(armL, armR)), std::max(joinL, joinR));
                break;
            }
            }
            if (inside > 0.0f) {
                const float light = 0.65f + 0.5f * (u - 0.25f) + 0.25f * v + 0.35f * (n - 0.5f);
                // The constant 0.25 keeps the darkest leaves from going black; the brightest reach
                // 1.15 times the leaf colour.
                Colour c = scaled(leaf, clamp01(light) * 0.9f + 0.25f);
                if (kind == TreeKind::Cactus)
                    c = scaled(leaf, 0.7f + 0.5f * std::cos((u - 0.5f) * 30.0f) * 0.3f + 0.2f * (u - 0.4f));
                paint(static_cast<float>(x), static_cast<float>(y), c);
            }
        }
    return img;
}

Image cloudPuff(std::uint32_t seed, const Colour& light, const Colour& shade, int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            // Weighting dy makes the puff wider than tall: r reaches 1 at 0.5 sideways but at
            // about 0.34 up or down.
            const float r = std::sqrt(dx * dx * 1.0f + dy * dy * 2.2f) * 2.0f;
            const float n = fbm(x * 6.0f / size, y * 6.0f / size, seed, 5);
            // At middle noise the puff is solid in the centre and ends at r = 0.875; the noise
            // moves that border in and out.
            const float a = clamp01((1.0f - r) * 1.6f + (n - 0.5f) * 1.4f - 0.2f);
            // Rows further up get more of the light colour, so the puff looks lit from above.
            Colour c = mix(shade, light, clamp01(0.35f + dy * 1.8f + (n - 0.5f)));
            // Squaring softens the rim, and 0.85 keeps the centre slightly transparent.
            c.a = a * a * 0.85f;
            img.at(x, y) = c;
        }
    return img;
}

Image creatureSkin(std::uint32_t seed, const Colour& a, const Colour& b, int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            const float n = fbm(u * 6.0f, v * 6.0f, seed, 3, 6, 6);
            // Six whole cycles along v and a repeating warp let the skin tile.
            const float stripe = 0.5f + 0.5f * std::sin((v * 6.0f + n * 1.2f) * 2.0f * kPi);
            // The narrow range turns the smooth sine into distinct stripes with a short blend
            // between them.
            Colour c = mix(a, b, smoothstep(0.45f, 0.65f, stripe));
            c = scaled(c, 0.85f + 0.3f * n);
            img.at(x, y) = c;
        }
    return img;
}

Image metalImage(std::uint32_t seed, const Colour& base, int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // One random tone for eight pixels in a row, new on each line, gives horizontal brush
            // strokes.
            const float brush = lattice(x / 8, y, seed);
            const bool line = (x % 16 == 0) || (y % 16 == 0);
            img.at(x, y) = scaled(base, (line ? 0.6f : 0.9f) + 0.15f * brush);
        }
    return img;
}

Image whiteImage(int size) {
    Image img(size, size);
    for (Colour& c : img.px) c = Colour(1, 1, 1, 1);
    return img;
}

Image stoneBlocks(std::uint32_t seed, const Colour& base, int size) {
    Image img(size, size);
    // An even number of rows keeps the half-block offset alternating when the image repeats
    // vertically.
    const int rows = 4, cols = 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int row = y * rows / size;
            const float off = (row % 2) ? 0.5f : 0.0f;
            const float fu = std::fmod(static_cast<float>(x) / size * cols + off, 1.0f);
            const float fv = std::fmod(static_cast<float>(y) / size * rows, 1.0f);
            // Distance to the nearest joint. The test below draws mortar within 0.04 of a block's
            // width or 0.03 of its height.
            const float mortar = std::min(std::min(fu, 1.0f - fu) * 3.0f, std::min(fv, 1.0f - fv) * 4.0f);
            // Column numbers go up to 3, so 7 per row keeps the block numbers of different rows
            // apart and each gets its own tone.
            const int block = row * 7 + static_cast<int>(static_cast<float>(x) / size * cols + off);
            const float tone = 0.8f + 0.25f * lattice(block, 1, seed);
            const float n = fbm(x * 8.0f / size, y * 8.0f / size, seed + 4u, 3, 8, 8);
            Colour c = scaled(base, tone * (0.85f + 0.3f * n));
            if (mortar < 0.12f) c = scaled(base, 0.45f);
            img.at(x, y) = c;
        }
    return img;
}

}  // namespace worldgen
