// Icon files as the system reads them: the directory, each image's header, its colour rows bottom
// to top and the transparency mask that matches the alpha channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "IconFile.h"
#include "Icons.h"

using namespace resgen;

namespace {

unsigned u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

TEST(IconFileTest, DirectoryAndImagesAsTheSystemReadsThem) {
    // A 3 x 2 picture: the top-left pixel opaque red, the rest transparent; and a 40 x 40 one fully
    // covered (mask rows of 40 pixels need 8 bytes).
    Canvas small(3, 2);
    small.fill([](float x, float y) { return x < 1.0f / 3 && y < 0.5f; }, Rgba{1, 0, 0, 1});
    Canvas big(40, 40);
    big.fill([](float, float) { return true; }, Rgba{0, 0, 1, 1});
    const std::vector<std::uint8_t> f = iconFile({small, big});

    ASSERT_GE(f.size(), 6u + 2 * 16);
    EXPECT_EQ(u16(f, 0), 0u);
    EXPECT_EQ(u16(f, 2), 1u);  // an icon, not a cursor
    EXPECT_EQ(u16(f, 4), 2u);
    struct Expect {
        int width, height;
        std::uint32_t bytes;  // header + colour + mask
    } expected[] = {{3, 2, 40 + 3 * 2 * 4 + 4 * 2}, {40, 40, 40 + 40 * 40 * 4 + 8 * 40}};
    std::uint32_t offset = 6 + 2 * 16;
    for (int i = 0; i < 2; ++i) {
        const std::size_t e = 6 + 16 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(f[e], expected[i].width);
        EXPECT_EQ(f[e + 1], expected[i].height);
        EXPECT_EQ(u16(f, e + 4), 1u);   // planes
        EXPECT_EQ(u16(f, e + 6), 32u);  // bits
        EXPECT_EQ(u32(f, e + 8), expected[i].bytes);
        EXPECT_EQ(u32(f, e + 12), offset);
        EXPECT_EQ(u32(f, offset), 40u);
        EXPECT_EQ(u32(f, offset + 4), static_cast<std::uint32_t>(expected[i].width));
        EXPECT_EQ(u32(f, offset + 8), 2u * expected[i].height);  // colour and mask rows
        offset += expected[i].bytes;
    }
    EXPECT_EQ(offset, f.size());

    // The small image: rows bottom to top, so the red pixel is the first of the second row.
    const std::size_t pixels = 6 + 2 * 16 + 40;
    const std::uint8_t red[] = {0, 0, 255, 255};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[pixels + 3 * 4 + k], red[k]) << k;
    EXPECT_EQ(f[pixels + 3], 0);  // bottom-left: transparent
    // Mask: bottom row all three transparent, top row the last two.
    const std::size_t mask = pixels + 3 * 2 * 4;
    EXPECT_EQ(f[mask], 0xE0);
    EXPECT_EQ(f[mask + 4], 0x60);
}

TEST(IconFileTest, EveryDesignDrawsSomethingAndLeavesTheCornersClear) {
    for (const std::string& design : iconDesigns()) {
        SCOPED_TRACE(design);
        Canvas c(32, 32);
        ASSERT_TRUE(drawIcon(design, 32, c));
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) opaque += c.pixel(x, y).a > 0.5f;
        EXPECT_GT(opaque, 32 * 32 / 4);
        EXPECT_LT(c.pixel(0, 0).a, 0.5f);
        EXPECT_LT(c.pixel(31, 31).a, 0.5f);
    }
    Canvas c(16, 16);
    EXPECT_FALSE(drawIcon("no such design", 16, c));
}
