/*
 * Paints shapes into a grid of floating-point pixels. Each fill samples the shape inside every
 * pixel, averages the hits into one colour with an alpha, and blends that over what earlier fills
 * left, so the order of fills matters.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace resgen {

namespace {
constexpr int kSamples = 4;  // per axis
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

void Canvas::fill(const std::function<bool(float, float)>& inside, Rgba colour) {
    fill(inside, [colour](float, float) { return colour; });
}

void Canvas::fill(const std::function<bool(float, float)>& inside, const std::function<Rgba(float, float)>& colourAt) {
    for (int py = 0; py < height_; ++py) {
        for (int px = 0; px < width_; ++px) {
            // Average the covered samples' colours, weighted by their alpha.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875
                    // of the pixel.
                    const float x = (px + (sx + 0.5f) / kSamples) / width_;
                    const float y = (py + (sy + 0.5f) / kSamples) / height_;
                    if (!inside(x, y)) continue;
                    const Rgba c = colourAt(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            if (a <= 0) continue;
            // Colour is divided by a, but alpha by all 16 samples: 8 opaque hits keep their full
            // colour at alpha 0.5, so edges do not darken.
            const float coverage = a / (kSamples * kSamples);
            Rgba src{r / a, g / a, b / a, coverage};
            Rgba& dst = pixels_[static_cast<std::size_t>(py) * width_ + px];
            // Source over destination.
            const float outA = src.a + dst.a * (1 - src.a);
            if (outA <= 0) continue;
            // Dividing by outA returns to straight colour: white at 0.5 over an empty pixel stays
            // white.
            dst.r = (src.r * src.a + dst.r * dst.a * (1 - src.a)) / outA;
            dst.g = (src.g * src.a + dst.g * dst.a * (1 - src.a)) / outA;
            dst.b = (src.b * src.a + dst.b * dst.a * (1 - src.a)) / outA;
            dst.a = outA;
        }
    }
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace resgen
