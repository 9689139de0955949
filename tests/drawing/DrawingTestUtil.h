// Helpers for the drawing tests: a scratch folder, file bytes, and decoding an image file with an
// independent decoder (Pillow, through tests/drawing/decode_image.py).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/ScratchFolder.h"

namespace drawingtest {

using Bytes = std::vector<unsigned char>;

using testsupport::ScratchFolder;

bool fileExists(const std::string& path);
Bytes readFile(const std::string& path);  // empty when it cannot be read

// An RGB image, three bytes per pixel, the bottom row first (the order of the snapshot buffer).
struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes pixels;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    // (x, yFromBottom) as in the buffer.
    void set(int x, int yFromBottom, unsigned char r, unsigned char g, unsigned char b);
    void fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b);  // [x0,x1) x [y0,y1)
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// What the decoder reported: size, format name ("JPEG", "TGA") and the colours asked for.
struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    std::string format;
    std::vector<Rgb> colours;
};

// True when a decoder is available on this machine (natively: Pillow).
bool decoderAvailable();
// Decodes path and samples the given points (x, y from the top-left corner of the picture).
Decoded decodeImage(const std::string& path, const std::vector<std::pair<int, int>>& points);

// Every channel within tolerance of the expected colour.
bool near(const Rgb& c, int r, int g, int b, int tolerance);

}  // namespace drawingtest
