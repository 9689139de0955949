// The renderer's screenshot members: the frame buffer read, numbered files in the snapshot folder,
// series written by the render stage, a view that grows during a series, and a single screenshot
// taken during a series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "DrawingTestUtil.h"
#include "platform/seams/MessageBoxes.h"

using namespace drawingtest;
using Lines = std::vector<std::string>;

namespace {

class QuietBoxes : public MessageBoxes {
public:
    int show(void*, const char* text, const char*, unsigned) override
    {
        shown.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

class SnapshotTest : public DrawingTest {
protected:
    SnapshotTest()
    {
        // The "frame buffer": pixel (x, y) = (x, y, frame number), bottom row first.
        gl.readPixels = [this](GLint, GLint, GLsizei w, GLsizei h, GLenum, GLenum, GLvoid* pixels) {
            unsigned char* p = static_cast<unsigned char*>(pixels);
            for (GLsizei y = 0; y < h; ++y)
                for (GLsizei x = 0; x < w; ++x) {
                    *p++ = static_cast<unsigned char>(x);
                    *p++ = static_cast<unsigned char>(y);
                    *p++ = static_cast<unsigned char>(reads);
                }
            ++reads;
        };
        renderer->width = 4;
        renderer->height = 3;
    }
    ~SnapshotTest() override { renderer->endSnapshots(); }

    int reads = 0;
    QuietBoxes boxes;
    SeamOverride<MessageBoxes> boxesOverride{boxes};
    ScratchFolder folder;
};

}  // namespace

TEST_F(SnapshotTest, SingleJpegScreenshot)
{
    renderer->beginSnapshots(folder.prefix().c_str(), 0);
    ASSERT_NE(nullptr, renderer->snapshotBuffer);
    EXPECT_EQ(0, renderer->snapshotCounter);
    renderer->writeSnapshot();
    EXPECT_EQ(gl.lines(), (Lines{"glPixelStorei(GL_PACK_ALIGNMENT, 1)",
                                 "glReadPixels(0, 0, 4, 3, GL_RGB, GL_UNSIGNED_BYTE, data)"}));
    EXPECT_EQ(1, renderer->snapshotCounter);
    renderer->endSnapshots();
    EXPECT_EQ(nullptr, renderer->snapshotBuffer);
    EXPECT_EQ(0, renderer->snapshotCounter);
    EXPECT_TRUE(fileExists(folder.file("scrn0000.jpg")));
    EXPECT_FALSE(fileExists(folder.file("scrn0000.tga")));

    // A second screenshot replaces the file of the same name.
    renderer->beginSnapshots(folder.prefix().c_str(), 0);
    renderer->writeSnapshot();
    renderer->endSnapshots();
    EXPECT_TRUE(fileExists(folder.file("scrn0000.jpg")));
    EXPECT_FALSE(fileExists(folder.file("scrn0001.jpg")));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SnapshotTest, SeriesWritesOneTgaPerRenderedFrame)
{
    renderer->beginSnapshots(folder.prefix().c_str(), 1);
    for (int frame = 0; frame < 3; ++frame)
        renderer->render();
    renderer->endSnapshots();
    // A frame is read after the buffer swap.
    const Lines lines = gl.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], "SwapBuffers(0xdc)");
    EXPECT_EQ(lines[lines.size() - 1], "glReadPixels(0, 0, 4, 3, GL_RGB, GL_UNSIGNED_BYTE, data)");

    for (int frame = 0; frame < 3; ++frame) {
        const Bytes file = readFile(folder.file("scrn000" + std::to_string(frame) + ".tga"));
        ASSERT_EQ(18u + 4 * 3 * 3 + 26, file.size()) << frame;
        // Pixel (3, 2), the last: blue (frame), green (2), red (3).
        EXPECT_EQ(frame, file[18 + 33]);
        EXPECT_EQ(2, file[18 + 34]);
        EXPECT_EQ(3, file[18 + 35]);
    }
    EXPECT_FALSE(fileExists(folder.file("scrn0003.tga")));

    // Once the series ends, frames write nothing.
    renderer->render();
    EXPECT_FALSE(fileExists(folder.file("scrn0003.tga")));
}

TEST_F(SnapshotTest, NothingIsReadWithoutABufferOrAView)
{
    renderer->writeSnapshot();  // no buffer
    renderer->width = 0;
    renderer->beginSnapshots(folder.prefix().c_str(), 1);  // no view: no buffer
    EXPECT_EQ(nullptr, renderer->snapshotBuffer);
    renderer->writeSnapshot();
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(SnapshotTest, ViewThatGrowsDuringASeriesIsReadWhole)
{
    renderer->beginSnapshots(folder.prefix().c_str(), 1);
    renderer->writeSnapshot();
    renderer->width = 40;  // the game window was made larger
    renderer->height = 30;
    renderer->writeSnapshot();
    renderer->endSnapshots();
    EXPECT_EQ(18u + 4 * 3 * 3 + 26, readFile(folder.file("scrn0000.tga")).size());
    const Bytes larger = readFile(folder.file("scrn0001.tga"));
    ASSERT_EQ(18u + 40 * 30 * 3 + 26, larger.size());
    EXPECT_EQ(39, larger[18 + (40 * 30 - 1) * 3 + 2]);  // red of the last pixel: x = 39
}

TEST_F(SnapshotTest, SingleScreenshotDuringASeriesEndsTheSeriesFirst)
{
    // The scene director's keys: F4 starts a series (clock stopped, buffer taken), F3 takes one
    // screenshot (clock stopped around it). Ticks are milliseconds.
    const auto f4Start = [&] {
        renderer->toggleClock();
        renderer->beginSnapshots(folder.prefix().c_str(), 1);
    };
    const auto f3 = [&] {
        renderer->toggleClock();
        renderer->beginSnapshots(folder.prefix().c_str(), 0);
        renderer->writeSnapshot();
        renderer->endSnapshots();
        renderer->toggleClock();
    };
    renderer->clock.start = 0;
    counter.ticks = 5000;
    EXPECT_FLOAT_EQ(5.0f, renderer->currentTime());
    f4Start();
    for (int i = 0; i < 24; ++i)
        renderer->currentTime();  // 24 frames of the series: one second of scene time
    EXPECT_NEAR(6.0f, renderer->sceneTime, 1e-4);

    counter.ticks = 9000;
    f3();
    EXPECT_EQ(nullptr, renderer->snapshotBuffer);  // the series is over
    EXPECT_TRUE(fileExists(folder.file("scrn0000.jpg")));
    // The clock runs again from the scene time at which the series began (5 s), as after a
    // second F4.
    EXPECT_FLOAT_EQ(5.0f, renderer->currentTime());
    counter.ticks = 10000;
    EXPECT_FLOAT_EQ(6.0f, renderer->currentTime());
}
