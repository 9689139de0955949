// Pictures turned into bitmap resources: the PPM pictures the world generator draws are read, and
// written as the bitmap files the resource compiler takes (rows bottom to top, blue first, padded).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BitmapFile.h"

using namespace resgen;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& header, const std::vector<std::uint8_t>& pixels = {}) {
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

unsigned u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

TEST(BitmapFileTest, PictureBecomesABottomUpPaddedBitmap) {
    // 3 x 2: red, green, blue over white, black, grey. A comment in the header, as image tools write.
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    RgbPicture picture;
    std::string error;
    ASSERT_TRUE(readPpm(bytesOf("P6\n# drawn by worldgen\n3 2\n255\n", pixels), picture, error)) << error;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.rgb, pixels);

    const std::vector<std::uint8_t> file = bitmapFile(picture);
    const std::uint32_t stride = 12;  // 9 bytes of pixels padded to a multiple of 4
    ASSERT_EQ(file.size(), 54u + 2 * stride);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(file, 2), file.size());
    EXPECT_EQ(u32(file, 10), 54u);      // where the pixels start
    EXPECT_EQ(u32(file, 14), 40u);      // the information header's size
    EXPECT_EQ(u32(file, 18), 3u);       // width
    EXPECT_EQ(u32(file, 22), 2u);       // height: positive, rows bottom to top
    EXPECT_EQ(u16(file, 26), 1u);       // planes
    EXPECT_EQ(u16(file, 28), 24u);      // bits a pixel
    EXPECT_EQ(u32(file, 30), 0u);       // uncompressed
    EXPECT_EQ(u32(file, 34), 2 * stride);
    EXPECT_EQ(u32(file, 46), 0u);       // no palette
    const std::vector<std::uint8_t> rows(file.begin() + 54, file.end());
    const std::vector<std::uint8_t> expected = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,  // bottom row first
                                                0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(rows, expected);
}

TEST(BitmapFileTest, SmallerChannelMaximumIsScaled) {
    RgbPicture picture;
    std::string error;
    ASSERT_TRUE(readPpm(bytesOf("P6 1 1 15\n", {15, 0, 8}), picture, error)) << error;
    EXPECT_EQ(picture.rgb, (std::vector<std::uint8_t>{255, 0, 136}));
}

TEST(BitmapFileTest, DamagedPicturesAreRefused) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text PPM", bytesOf("P3\n1 1\n255\n0 0 0\n")},
        {"no size", bytesOf("P6\n")},
        {"zero width", bytesOf("P6\n0 1\n255\n", {0, 0, 0})},
        {"sixteen-bit channels", bytesOf("P6\n1 1\n65535\n", {0, 0, 0, 0, 0, 0})},
        {"no blank before the pixels", bytesOf("P6\n1 1\n255")},
        {"cut short", bytesOf("P6\n2 2\n255\n", {1, 2, 3, 4, 5, 6})},
        {"huge size", bytesOf("P6\n99999999 99999999\n255\n", {0, 0, 0})},
    };
    for (const auto& c : cases) {
        RgbPicture picture;
        std::string error;
        EXPECT_FALSE(readPpm(c.bytes, picture, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
