// What the screen saver shows, seen through its screenshots: F3 writes a JPEG and F4 a TGA series
// into the configured snapshot folder; the scene runs again after the monitor came back on; scene
// switching past broken files; the preview.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "SaverFixture.h"

using namespace apptest;

namespace {

int clientWidth(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    return r.right - r.left;
}

int clientHeight(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    return r.bottom - r.top;
}

std::string seriesFile(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "scrn%04d.tga", n);
    return folder + name;
}

}  // namespace

class SaverPictureTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        if (HasFatalFailure()) return;
        if (!hasBuiltinWorld()) GTEST_SKIP() << "Vantrel.scr was built without the built-in world";
    }
};

TEST_F(SaverPictureTest, F3WritesAJpegAndF4ATgaSeriesOfTheWorld) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    const int width = clientWidth(window);
    const int height = clientHeight(window);

    const Picture jpeg = worldShown(window, "single.jpg");
    EXPECT_EQ(width, jpeg.width);
    EXPECT_EQ(height, jpeg.height);
    expectShowsAWorld(jpeg, "the JPEG");

    postKey(window, VK_F4);
    ASSERT_TRUE(waitForFile(shots() + "scrn0001.tga", kFileWaitMs)) << "F4 started no TGA series";
    postKey(window, VK_F4);
    // An F3 picture after the second F4: once it is written, the series has stopped.
    const Picture stopped = snapshot(window, shots(), "stopped.jpg");
    ASSERT_TRUE(saver.running()) << "the screenshot keys closed the saver";
    int count = 0;
    while (fileExists(seriesFile(shots(), count))) ++count;
    EXPECT_GE(count, 2);
    // The scene is drawn again (a later F3 picture differs), and no file joins the series.
    EXPECT_GT(meanDifference(stopped, movedOn(window, "later.jpg", stopped, 0.0)), 0.0) << "no frame was drawn";
    EXPECT_FALSE(fileExists(seriesFile(shots(), count))) << "the series went on after the second F4";

    Picture first, last;
    std::string error;
    ASSERT_TRUE(readTga(shots() + "scrn0000.tga", first, error)) << error;
    EXPECT_EQ(width, first.width);
    EXPECT_EQ(height, first.height);
    expectShowsAWorld(first, "the first TGA");
    ASSERT_TRUE(readTga(seriesFile(shots(), count - 1), last, error)) << error;
    // The series advances the scene by 1/24 s a frame: the world moved between its first and last file.
    EXPECT_GT(meanDifference(first, last), 0.0) << "the series shows one frame over and over";
    expectEscapeEnds(saver, window);
}

// After the system switched the monitor off, the first movement starts a wake period; when it is
// over the scene runs again (it is not left paused until the saver closes).
TEST_F(SaverPictureTest, SceneRunsAgainAfterTheMonitorCameBackOn) {
    // The saver's wake period after the first input with the monitor off.
    constexpr ULONGLONG kWakeMs = 2500;
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);

    // The world moves while the saver runs normally.
    const Picture before = worldShown(window, "before1.jpg");
    ASSERT_GT(meanDifference(before, movedOn(window, "before2.jpg", before, 0.5)), 0.5)
        << "the world does not move; nothing to compare";

    // Sent, so the monitor is off for the saver when the call returns.
    SendMessageTimeoutA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2, SMTO_NORMAL, kExitWaitMs, nullptr);
    moveCursor(window, 700, 600);
    moveCursor(window, 300, 300);
    // An F3 picture after the movements: once it is written they have been handled, the first one
    // starting the wake period rather than closing the saver.
    snapshot(window, shots(), "waking.jpg");
    ASSERT_TRUE(saver.running()) << "the first movement with the monitor off closed the saver";
    const ULONGLONG over = GetTickCount64() + kWakeMs;
    pumpUntil([&] { return GetTickCount64() >= over; }, static_cast<int>(kWakeMs));

    const Picture after = snapshot(window, shots(), "after1.jpg");
    ASSERT_TRUE(saver.running());
    EXPECT_GT(meanDifference(after, movedOn(window, "after2.jpg", after, 0.5)), 0.5)
        << "the scene stayed paused after the monitor came back on";
    expectEscapeEnds(saver, window);
}

// Scene switching with the shortest period the setting offers (one minute), the configured world
// followed in the folder by a corrupt, a truncated and an empty file and one more good world: the
// switch skips the broken files and shows the other world; the saver keeps running.
TEST_F(SaverPictureTest, SwitchingScenesSkipsBrokenFiles) {
    const std::string scenes = work() + "scenes\\";
    makeFolders(scenes);
    for (const char* name : {"isles.tnt", "mesa.tnt"}) {
        if (!copyFile(binFolder() + name, scenes + name)) GTEST_SKIP() << "no " << name << " in " << binFolder();
    }
    std::vector<unsigned char> corrupt = readWholeFile<Bytes>(scenes + "mesa.tnt");
    ASSERT_GT(corrupt.size(), 64u);
    for (std::size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] = static_cast<unsigned char>(corrupt[i] * 31 + 17);
    ASSERT_TRUE(writeWholeFile(scenes + "broken.tnt", corrupt));
    std::vector<unsigned char> truncated = readWholeFile<Bytes>(scenes + "isles.tnt");
    truncated.resize(truncated.size() / 2);
    ASSERT_TRUE(writeWholeFile(scenes + "cut.tnt", truncated));
    ASSERT_TRUE(writeWholeFile(scenes + "empty.tnt", {}));

    setup_.scene = scenes + "isles.tnt";
    setup_.autoSwitch = 1;
    setup_.switchMinutes = 1;
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    const ULONGLONG started = GetTickCount64();
    const Picture first = worldShown(window, "first.jpg");
    expectShowsAWorld(first, "the configured world");
    EXPECT_GT(coolShare(first), 0.2) << "the configured world is not the island world";

    // The switch comes after a minute of scene time, which runs no faster than the clock: from
    // then on, F3 pictures until the desert world shows.
    constexpr ULONGLONG kMinuteMs = 60000;
    pumpUntil([&] { return GetTickCount64() - started >= kMinuteMs; }, static_cast<int>(kMinuteMs));
    Picture next;
    pumpUntil([&] {
        next = snapshot(window, shots(), "next.jpg");
        return next.rgb.empty() || coolShare(next) < 0.05;
    }, static_cast<int>(kMinuteMs));
    ASSERT_TRUE(saver.running()) << "the saver ended while switching scenes";
    expectShowsAWorld(next, "the world after the switch");
    EXPECT_LT(coolShare(next), 0.05) << "the switch did not go on to the desert world";
    expectEscapeEnds(saver, window);
}

namespace {

LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// The preview draws the built-in world into its parent; F3 works there too.
TEST_F(SaverPictureTest, PreviewShowsTheBuiltInWorld) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "AppTestPictureParent";
    RegisterClassA(&windowClass);
    HWND parent = CreateWindowExA(0, "AppTestPictureParent", "preview parent", WS_POPUP | WS_VISIBLE, 100, 80, 320,
                                  240, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, parent);
    Process saver;
    ASSERT_TRUE(startSaver(saver, "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent))));
    HWND child = waitForSaverWindow(saver.id(), kWindowWaitMs, parent);
    ASSERT_NE(nullptr, child);
    const Picture picture = worldShown(child, "preview.jpg");
    EXPECT_EQ(320, picture.width);
    EXPECT_EQ(240, picture.height);
    expectShowsAWorld(picture, "the preview");
    PostMessageA(child, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, saver.waitExit(15000));
    DestroyWindow(parent);
}
