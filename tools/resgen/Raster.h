// A small RGBA canvas for drawing resource pictures in code: shapes are given as coverage functions
// over the unit square and painted with 4 x 4 supersampling, so edges come out smooth at icon sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace resgen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) colour, each 0..1
};

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Paints colour over every pixel that the shape covers; inside(x, y) is asked at sample points of
    // the unit square (x to the right, y downwards). colourAt, when given, chooses the colour per
    // sample point (gradients, shading).
    void fill(const std::function<bool(float x, float y)>& inside, Rgba colour);
    void fill(const std::function<bool(float x, float y)>& inside,
              const std::function<Rgba(float x, float y)>& colourAt);

    // The pixel at column x, row y (row 0 at the top).
    Rgba pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

// Bytes of a channel value 0..1.
std::uint8_t toByte(float v);

}  // namespace resgen
