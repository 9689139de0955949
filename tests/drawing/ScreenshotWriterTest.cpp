// The screenshot writers: TGA bytes, JPEG files checked by an independent decoder, file names and
// the failure paths (no partial files, the messages shown).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawingTestUtil.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Screenshots.h"
#include "platform/seams/MessageBoxes.h"

using namespace drawingtest;

namespace {

struct Message {
    std::string text;
    std::string caption;
    unsigned type;
};

// Stands in for the real message box: it answers OK at once, so no test waits for a user, and
// keeps text, caption and type for the checks.
class RecordedBoxes : public MessageBoxes {
public:
    int show(void*, const char* text, const char* caption, unsigned type) override
    {
        shown.push_back({text, caption, type});
        return kIdOk;
    }
    std::vector<Message> shown;
};

// Member order matters here. boxes_ comes before override_, so the recorder exists before it is
// installed and outlives the override on destruction; gMessages refers to the recorder's live
// list, so it shows new messages without being fetched again.
class ScreenshotWriterTest : public ::testing::Test {
protected:
    RecordedBoxes boxes_;
    SeamOverride<MessageBoxes> override_{boxes_};
    std::vector<Message>& gMessages = boxes_.shown;
    ScratchFolder folder_;
};

// This and the next two functions forward to static members of SceneRenderer, so no renderer
// object is needed. The tests expect 1 for a written file and 0 for a failure.
int writeTga(const std::string& path, const unsigned char* pixels, int w, int h)
{
    return SceneRenderer::writeTga(path, pixels, w, h);
}
int writeJpegFile(const std::string& path, const unsigned char* pixels, int w, int h, int quality)
{
    return SceneRenderer::writeJpegFile(path, pixels, w, h, quality);
}
int writeSnapshotImage(const std::string& name, const unsigned char* pixels, int w, int h, int format)
{
    return SceneRenderer::writeSnapshotImage(name, pixels, w, h, format);
}

// Builds the 18 header bytes of an uncompressed 24-bit picture whose first row is the bottom one.
// Width and height are stored low byte first: 300 becomes 44, 1, since 1 * 256 + 44 = 300. Both
// must fit in 16 bits.
Bytes tgaHeader(int w, int h)
{
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            static_cast<unsigned char>(w & 0xFF), static_cast<unsigned char>(w >> 8),
            static_cast<unsigned char>(h & 0xFF), static_cast<unsigned char>(h >> 8), 24, 0};
}

// Eight zero bytes, the 16-character signature, a dot and a closing zero make 26 bytes, the number
// added in the size checks below.
const Bytes kTgaFooter = {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                          'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

}  // namespace

TEST_F(ScreenshotWriterTest, TgaOfThreeByTwoIsHeaderSwappedPixelsAndFooter)
{
    // Buffer order: bottom row first; the file keeps that order with red and blue swapped.
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9,            // bottom row
                          10, 11, 12, 13, 14, 15, 250, 251, 252};  // top row
    const std::string path = folder_.file("three.tga");
    ASSERT_EQ(1, writeTga(path, pixels.data(), 3, 2));

    Bytes expected = tgaHeader(3, 2);
    const Bytes body = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 252, 251, 250};
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), kTgaFooter.begin(), kTgaFooter.end());
    // 18 header bytes, 3 * 2 * 3 = 18 pixel bytes and 26 footer bytes. This guards the expected
    // data itself before it is compared with the file.
    EXPECT_EQ(62u, expected.size());
    EXPECT_EQ(expected, readFile(path));
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(ScreenshotWriterTest, TgaSizesAndRowPacking)
{
    // Odd widths are packed tightly (no row padding); sizes above 255 use both header bytes.
    struct Case {
        // A row of 637 pixels takes 1911 bytes, not a multiple of 4, so padding to four bytes
        // would change the file size. 300 and 257 each need the high byte of their header field.
        int w, h;
    } cases[] = {{1, 1}, {637, 3}, {300, 2}, {2, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RgbImage image(c.w, c.h);
        // Each pixel carries its own position, cut to one byte: x = 636 is stored as 124. The
        // checks on the last pixel apply the same cast, so a height of 257 expects 0 for its top
        // row.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                image.set(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 200);
        const std::string path = folder_.file("size.tga");
        ASSERT_EQ(1, writeTga(path, image.pixels.data(), c.w, c.h));
        const Bytes file = readFile(path);
        const std::size_t pixelBytes = static_cast<std::size_t>(c.w) * c.h * 3;
        ASSERT_EQ(18 + pixelBytes + 26, file.size());
        EXPECT_EQ(tgaHeader(c.w, c.h), Bytes(file.begin(), file.begin() + 18));
        EXPECT_EQ(kTgaFooter, Bytes(file.end() - 26, file.end()));
        // The last pixel (top right) as blue, green, red.
        const std::size_t last = 18 + pixelBytes - 3;
        EXPECT_EQ(200, file[last]);
        EXPECT_EQ(static_cast<unsigned char>(c.h - 1), file[last + 1]);
        EXPECT_EQ(static_cast<unsigned char>(c.w - 1), file[last + 2]);
    }
}

// The first file has 18 + 1200 + 26 = 1244 bytes and the second 47. If the writer did not
// truncate, the old tail would remain and the size would stay at 1244.
TEST_F(ScreenshotWriterTest, TgaReplacesALongerFile)
{
    const std::string path = folder_.file("again.tga");
    RgbImage big(20, 20), small(1, 1);
    ASSERT_EQ(1, writeTga(path, big.pixels.data(), 20, 20));
    ASSERT_EQ(1, writeTga(path, small.pixels.data(), 1, 1));
    EXPECT_EQ(18u + 3 + 26, readFile(path).size());
}

TEST_F(ScreenshotWriterTest, TgaFailuresReportZeroAndLeaveNoFile)
{
    RgbImage image(4, 4);
    // Four of the cases share this path in an existing folder, so there it is the arguments that
    // cause the failure, and a file left by one case would also fail the following ones.
    const std::string good = folder_.file("bad.tga");
    struct Case {
        const char* what;
        std::string path;
        const unsigned char* pixels;
        int w, h;
    } cases[] = {
        {"null pixels", good, nullptr, 4, 4},
        {"zero width", good, image.pixels.data(), 0, 4},
        {"negative height", good, image.pixels.data(), 4, -1},
        {"width beyond 16 bits", good, image.pixels.data(), 70000, 1},
        {"missing folder", folder_.file("no/such/folder/x.tga"), image.pixels.data(), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, writeTga(c.path, c.pixels, c.w, c.h));
        EXPECT_FALSE(fileExists(c.path));
    }
    // TGA failures are told only through the return value, while the JPEG writer also shows a
    // message box when it cannot open its file.
    EXPECT_TRUE(gMessages.empty());
}

#ifdef __linux__
TEST_F(ScreenshotWriterTest, WriteErrorsAreReportedAndDevicesAreNotRemoved)
{
    // /dev/full accepts the open and fails every write.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    RgbImage image(64, 64);
    image.fill(0, 0, 64, 64, 10, 200, 30);
    EXPECT_EQ(0, writeTga("/dev/full", image.pixels.data(), 64, 64));
    EXPECT_EQ(0, writeJpegFile("/dev/full", image.pixels.data(), 64, 64, 100));
    // Cleaning up after a failed write must not delete the path when it names a device.
    EXPECT_TRUE(fileExists("/dev/full"));
    // Has to be an ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ("JPEG Fatal Error", gMessages.back().caption);
}
#endif

// The counter is padded to at least four digits and grows beyond that, so 10000 gives five digits
// instead of being cut. The folder is put in front as it stands, so the caller supplies the
// trailing separator.
TEST_F(ScreenshotWriterTest, SnapshotNames)
{
    struct Case {
        const char* folder;
        int counter;
        const char* expected;
    } cases[] = {
        {"C:\\shots\\", 0, "C:\\shots\\scrn0000"},
        {"", 1, "scrn0001"},
        {"dir/", 42, "dir/scrn0042"},
        {"C:\\shots", 7, "C:\\shotsscrn0007"},  // no separator is added
        {"", 9999, "scrn9999"},
        {"", 10000, "scrn10000"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, snapshotPath(c.folder, c.counter).c_str()) << c.folder << " " << c.counter;
}

// Only 1 selects TGA here; 0 and the unlisted value 5 both give JPEG. The writer adds the
// extension itself, so the name is passed without one.
TEST_F(ScreenshotWriterTest, SnapshotImageChoosesTheFormatByNumber)
{
    RgbImage image(8, 8);
    struct Case {
        int format;
        const char* extension;
        const char* other;
    } cases[] = {{1, ".tga", ".jpg"}, {0, ".jpg", ".tga"}, {5, ".jpg", ".tga"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A separate name for each format keeps a file from an earlier case from upsetting the
        // check for the other extension.
        const std::string name = folder_.file("shot" + std::to_string(c.format));
        EXPECT_EQ(1, writeSnapshotImage(name, image.pixels.data(), 8, 8, c.format));
        EXPECT_TRUE(fileExists(name + c.extension));
        EXPECT_FALSE(fileExists(name + c.other));
    }
    // The JPEG is a baseline file (SOF0) written at quality 100: every quantisation value is 1.
    const Bytes jpeg = readFile(folder_.file("shot0.jpg"));
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG starts with the marker FF D8 and ends with FF D9, so these four checks also show that
    // the file was finished.
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
    EXPECT_EQ(0xFF, jpeg[jpeg.size() - 2]);
    EXPECT_EQ(0xD9, jpeg[jpeg.size() - 1]);
    int baselineFrames = 0, quantTables = 0, valuesAboveOne = 0;
    // Steps from one header segment to the next. After the two marker bytes comes a length, high
    // byte first, that counts itself but not the marker, so the next segment begins at i + 2 +
    // length.
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        const unsigned marker = jpeg[i + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (marker == 0xDA || i + 2 + length > jpeg.size())
            break;  // start of scan: the headers are over
        if (marker == 0xC0)
            ++baselineFrames;
        if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte followed by 64 one-byte values.
            // A length of 67 leaves 65 bytes after the length field, which is exactly one table.
            for (std::size_t t = i + 4; t + 65 <= i + 2 + length; t += 65) {
                ++quantTables;
                for (std::size_t k = 1; k <= 64; ++k)
                    valuesAboveOne += jpeg[t + k] > 1;
            }
        }
        i += 2 + length;
    }
    EXPECT_EQ(1, baselineFrames);
    // One table for brightness and one for colour. The count also proves that the loop above
    // really looked at tables, without which zero values above one would mean nothing.
    EXPECT_EQ(2, quantTables);
    EXPECT_EQ(0, valuesAboveOne);
}

TEST_F(ScreenshotWriterTest, JpegDecodesToTheRightSizeAndColours)
{
    if (!decoderAvailable())
        GTEST_SKIP() << "no independent image decoder in this build";
    // 64 x 32: the bottom half of the buffer red, the top half blue with a green left quarter.
    RgbImage image(64, 32);
    // The colour borders lie on multiples of 16, so they fall between JPEG blocks and the areas
    // stay nearly pure.
    image.fill(0, 0, 64, 16, 255, 0, 0);
    image.fill(0, 16, 64, 32, 0, 0, 255);
    image.fill(0, 16, 16, 32, 0, 255, 0);
    const std::string path = folder_.file("colours.jpg");
    ASSERT_EQ(1, writeJpegFile(path, image.pixels.data(), 64, 32, 100));

    // Picture coordinates: y from the top, so the buffer's bottom rows are the picture's bottom.
    const Decoded d = decodeImage(path, {{40, 28}, {40, 4}, {4, 4}, {60, 30}, {4, 28}});
    // Stops here on failure, because colours may then be empty and the indexing below would be
    // invalid.
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ("JPEG", d.format);
    EXPECT_EQ(64, d.width);
    EXPECT_EQ(32, d.height);
    // JPEG is lossy even at quality 100, hence the tolerance of 12. Picture row 28 is buffer row
    // 32 - 1 - 28 = 3, inside the red half.
    EXPECT_TRUE(near(d.colours[0], 255, 0, 0, 12)) << "bottom middle";
    EXPECT_TRUE(near(d.colours[1], 0, 0, 255, 12)) << "top middle";
    EXPECT_TRUE(near(d.colours[2], 0, 255, 0, 12)) << "top left";
    EXPECT_TRUE(near(d.colours[3], 255, 0, 0, 12)) << "bottom right";
    EXPECT_TRUE(near(d.colours[4], 255, 0, 0, 12)) << "bottom left";
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(ScreenshotWriterTest, TgaDecodesWithTheBottomRowAtTheBottom)
{
    if (!decoderAvailable())
        GTEST_SKIP() << "no independent image decoder in this build";
    RgbImage image(5, 3);
    image.fill(0, 0, 5, 1, 255, 0, 0);    // bottom row red
    image.fill(0, 1, 5, 3, 0, 0, 255);    // the rest blue
    // Must follow the fills, as the blue one covers this pixel too.
    image.set(0, 2, 0, 255, 0);           // top-left pixel green
    const std::string path = folder_.file("orient.tga");
    ASSERT_EQ(1, writeTga(path, image.pixels.data(), 5, 3));
    const Decoded d = decodeImage(path, {{2, 2}, {2, 0}, {0, 0}});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(5, d.width);
    EXPECT_EQ(3, d.height);
    // TGA stores the bytes unchanged, so the tolerance is 0. Picture row 2 is buffer row 0, the
    // red one.
    EXPECT_TRUE(near(d.colours[0], 255, 0, 0, 0));
    EXPECT_TRUE(near(d.colours[1], 0, 0, 255, 0));
    EXPECT_TRUE(near(d.colours[2], 0, 255, 0, 0));
}

TEST_F(ScreenshotWriterTest, JpegThatCannotBeOpenedShowsItsTextAndReturnsZero)
{
    RgbImage image(4, 4);
    const std::string path = folder_.file("missing/shot.jpg");
    EXPECT_EQ(0, writeJpegFile(path, image.pixels.data(), 4, 4, 100));
    EXPECT_FALSE(fileExists(path));
    ASSERT_EQ(1u, gMessages.size());
    EXPECT_EQ("JpegFile :\nCan't open " + path + "\n", gMessages[0].text);
    EXPECT_EQ("JPEG Error", gMessages[0].caption);
}

TEST_F(ScreenshotWriterTest, JpegLibraryErrorShowsTheMessageAndLeavesNoPartialFile)
{
    // Wider than a JPEG can be: the library fails in its start step, after the file was created.
    const int w = 70000;
    RgbImage image(w, 1);
    const std::string path = folder_.file("wide.jpg");
    EXPECT_EQ(0, writeJpegFile(path, image.pixels.data(), w, 1, 100));
    EXPECT_FALSE(fileExists(path));
    ASSERT_EQ(1u, gMessages.size());
    EXPECT_EQ("JPEG Fatal Error", gMessages[0].caption);
    EXPECT_EQ(MessageBoxes::kIconError, gMessages[0].type);
    // 65500 is libjpeg's largest image dimension; finding it in the text shows that the library's
    // own message reached the box.
    EXPECT_NE(std::string::npos, gMessages[0].text.find("65500")) << gMessages[0].text;

    // The writer is usable again after the jump out of the library.
    gMessages.clear();
    RgbImage ok(3, 3);
    EXPECT_EQ(1, writeJpegFile(path, ok.pixels.data(), 3, 3, 100));
    EXPECT_TRUE(gMessages.empty());
}

// Bad arguments are turned away with neither a file nor a message box, unlike the open and library
// errors above.
TEST_F(ScreenshotWriterTest, JpegRejectsMissingPixelsAndEmptySizesQuietly)
{
    RgbImage image(4, 4);
    const std::string path = folder_.file("none.jpg");
    struct Case {
        const unsigned char* pixels;
        int w, h;
    } cases[] = {{nullptr, 4, 4}, {image.pixels.data(), 0, 4}, {image.pixels.data(), 4, 0}, {image.pixels.data(), -3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, writeJpegFile(path, c.pixels, c.w, c.h, 100));
        EXPECT_FALSE(fileExists(path));
    }
    EXPECT_TRUE(gMessages.empty());
}
