// Pictures for bitmap resources: a binary PPM picture (what the world generator draws) read in, and
// written out as a Windows bitmap file (.bmp) of 24 bits per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// Reads a binary PPM file ("P6", comments allowed in the header, channel maximum 1 to 255, scaled to
// 255). False with a message when the bytes are not one, or hold fewer pixels than the header says.
bool readPpm(const std::vector<std::uint8_t>& bytes, RgbPicture& picture, std::string& error);

// The bytes of a bitmap file: the file header, a 40-byte information header, then the rows bottom to
// top in blue, green, red order, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> bitmapFile(const RgbPicture& picture);

}  // namespace resgen
