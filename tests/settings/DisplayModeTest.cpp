// Capturing the desktop mode and deciding on mode changes, against a recording display.
#include "settings/DisplayMode.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/seams/Seam.h"

namespace {

// Drives the capture, change and restore functions for the desktop mode against a fake display
// instead of the real screen. The fixture installs the fake through a SeamOverride, so captures
// read its facts and requested changes pile up in its call list for the test to inspect. The
// captured mode lives in globals that outlast a test, which is why SetUp puts them back first.
// Tests then usually capture a desktop, ask for a change and compare the recorded request.
struct Call {
    bool restore;
    DisplayModeRequest mode;
    std::uint32_t flags;
};

class FakeDisplay : public DisplaySystem {
public:
    bool queryScreen(ScreenFacts& out) override {
        ++queries;
        if (!available) return false;
        out = facts;
        return true;
    }
    void changeSettings(const DisplayModeRequest* mode, std::uint32_t flags) override {
        // A null mode is the request to go back to the registry mode. The request is copied by
        // value, so the record stays valid after the caller's own structure is gone.
        calls.push_back({mode == nullptr, mode ? *mode : DisplayModeRequest{}, flags});
    }
    bool available = true;
    ScreenFacts facts;
    int queries = 0;
    std::vector<Call> calls;
};

class DisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktopBits = 0;
        desktopWidth = 0;
        desktopHeight = 0;
        // -1 stands for an unknown refresh rate, so a test that captures nothing asks for no
        // frequency.
        desktopRefresh = -1;
    }
    void desktop(int bits, int width, int height, int refresh) {
        fake.facts = {bits, width, height, refresh};
        // A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_EQ(captureDesktopMode(), 1);
    }
    FakeDisplay fake;
    // Must follow fake: members are built in order and destroyed in reverse, so the override ends
    // while the fake still exists.
    SeamOverride<DisplaySystem> installed{fake};
};

TEST_F(DisplayModeTest, CaptureTakesTheScreenAndMarksADefaultRefreshAsUnknown) {
    // 0 and 1 both mean the default rate and become -1; 2 is the lowest rate stored as reported.
    struct Case {
        int reported, stored;
    } cases[] = {{0, -1}, {1, -1}, {60, 60}, {85, 85}, {2, 2}};
    for (const Case& c : cases) {
        desktop(32, 1280, 1024, c.reported);
        EXPECT_EQ(desktopBits, 32);
        EXPECT_EQ(desktopWidth, 1280);
        EXPECT_EQ(desktopHeight, 1024);
        EXPECT_EQ(desktopRefresh, c.stored) << c.reported;
    }
}

TEST_F(DisplayModeTest, CaptureWithoutAScreenKeepsTheOldValues) {
    desktop(24, 1024, 768, 75);
    fake.available = false;
    EXPECT_EQ(captureDesktopMode(), 0);
    EXPECT_EQ(desktopBits, 24);
    EXPECT_EQ(desktopWidth, 1024);
    EXPECT_EQ(desktopHeight, 768);
    EXPECT_EQ(desktopRefresh, 75);
}

TEST_F(DisplayModeTest, ChangeAsksOnlyForWhatDiffersAndKeepsTheRefreshRate) {
    // Width and height are requested as a pair: going from 1024x768 to 800x768 still sets both
    // fields.
    const std::uint32_t size = displayFieldPelsWidth | displayFieldPelsHeight;
    struct Case {
        const char* what;
        int refresh;  // as the desktop reports it
        int fullScreen, bits, width, height;
        int result;
        std::uint32_t fields, flags;
    } cases[] = {
        {"same mode, refresh known", 60, 1, 32, 1024, 768, 0, 0, 0},
        {"same mode, refresh unknown", 0, 1, 32, 1024, 768, 0, 0, 0},
        {"windowed, other size, same depth", 60, 0, 32, 640, 480, 0, 0, 0},
        {"windowed, other depth", 60, 0, 16, 640, 480, 1, displayFieldFrequency | displayFieldBitsPerPel, 0},
        {"full screen, other size", 60, 1, 32, 800, 600, 1, displayFieldFrequency | size, displayChangeFullScreen},
        {"full screen, other width only", 0, 1, 32, 800, 768, 1, size, displayChangeFullScreen},
        {"full screen, other height only", 0, 1, 32, 1024, 600, 1, size, displayChangeFullScreen},
        {"full screen, everything", 0, 1, 16, 640, 480, 1, displayFieldBitsPerPel | size, displayChangeFullScreen},
        {"full flag any non-zero", 0, 5, 32, 640, 480, 1, size, displayChangeFullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row captures again because the refresh rate varies, and clears the calls left by
        // the row before.
        desktop(32, 1024, 768, c.refresh);
        fake.calls.clear();
        EXPECT_EQ(changeDisplayMode(c.fullScreen, c.bits, c.width, c.height), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(fake.calls.empty());
            continue;
        }
        ASSERT_EQ(fake.calls.size(), 1u);
        const Call& call = fake.calls[0];
        EXPECT_FALSE(call.restore);
        EXPECT_EQ(call.mode.fields, c.fields);
        EXPECT_EQ(call.flags, c.flags);
        // Members are compared only when their field bit is set.
        if (c.fields & displayFieldFrequency) {
            EXPECT_EQ(call.mode.frequency, static_cast<std::uint32_t>(c.refresh));
        }
        if (c.fields & displayFieldBitsPerPel) {
            EXPECT_EQ(call.mode.bitsPerPel, static_cast<std::uint32_t>(c.bits));
        }
        if (c.fields & size) {
            EXPECT_EQ(call.mode.width, static_cast<std::uint32_t>(c.width));
            EXPECT_EQ(call.mode.height, static_cast<std::uint32_t>(c.height));
        }
    }
}

TEST_F(DisplayModeTest, BeforeAnyCaptureEveryDepthIsAChange) {
    // Nothing captured: the desktop depth is 0, so the configured depth differs.
    EXPECT_EQ(changeDisplayMode(0, 16, 800, 600), 1);
    // The size is not requested in windowed mode, and the unset refresh rate adds no frequency
    // field, so depth stands alone.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].mode.fields, displayFieldBitsPerPel);
}

TEST_F(DisplayModeTest, RestoreReturnsToTheRegistryMode) {
    desktop(32, 1024, 768, 60);
    EXPECT_EQ(restoreDisplayMode(), 1);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_TRUE(fake.calls[0].restore);
    EXPECT_EQ(fake.calls[0].flags, 0u);
}

}  // namespace
