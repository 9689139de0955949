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
    pumpFor(1500);
    const int width = clientWidth(window);
    const int height = clientHeight(window);

    const Picture jpeg = snapshot(window, shots(), "single.jpg");
    EXPECT_EQ(width, jpeg.width);
    EXPECT_EQ(height, jpeg.height);
    expectShowsAWorld(jpeg, "the JPEG");

    postKey(window, VK_F4);
    ASSERT_TRUE(waitForFile(shots() + "scrn0001.tga", kFileWaitMs)) << "F4 started no TGA series";
    pumpFor(500);
    postKey(window, VK_F4);
    pumpFor(500);
    ASSERT_TRUE(saver.running()) << "the screenshot keys closed the saver";

    // The series stopped: no new file appears after the second F4.
    int count = 0;
    while (fileExists(seriesFile(shots(), count))) ++count;
    pumpFor(700);
    EXPECT_FALSE(fileExists(seriesFile(shots(), count))) << "the series went on after the second F4";
    EXPECT_GE(count, 2);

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
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    pumpFor(2000);

    // The world moves while the saver runs normally: two screenshots a second apart differ.
    const Picture before1 = snapshot(window, shots(), "before1.jpg");
    pumpFor(1000);
    const Picture before2 = snapshot(window, shots(), "before2.jpg");
    ASSERT_GT(meanDifference(before1, before2), 0.5) << "the world does not move; nothing to compare";

    PostMessageA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    pumpFor(500);
    moveCursor(window, 700, 600);
    EXPECT_EQ(STILL_ACTIVE, saver.waitExit(500));
    moveCursor(window, 300, 300);
    pumpFor(3500);  // the wake period (2.5 s) is over
    ASSERT_TRUE(saver.running());

    const Picture after1 = snapshot(window, shots(), "after1.jpg");
    pumpFor(1000);
    const Picture after2 = snapshot(window, shots(), "after2.jpg");
    EXPECT_GT(meanDifference(after1, after2), 0.5) << "the scene stayed paused after the monitor came back on";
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
    pumpFor(3000);
    const Picture first = snapshot(window, shots(), "first.jpg");
    expectShowsAWorld(first, "the configured world");
    EXPECT_GT(coolShare(first), 0.2) << "the configured world is not the island world";

    // The switch comes after a minute of scene time.
    pumpFor(static_cast<int>(72000 - (GetTickCount64() - started)));
    ASSERT_TRUE(saver.running()) << "the saver ended while switching scenes";
    const Picture next = snapshot(window, shots(), "next.jpg");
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
    pumpFor(1500);
    const Picture picture = snapshot(child, shots(), "preview.jpg");
    EXPECT_EQ(320, picture.width);
    EXPECT_EQ(240, picture.height);
    expectShowsAWorld(picture, "the preview");
    PostMessageA(child, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, saver.waitExit(15000));
    DestroyWindow(parent);
}
