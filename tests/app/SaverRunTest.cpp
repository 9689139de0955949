// The screen saver program end to end: its modes, its full-screen window, what closes it and what
// does not, a second instance, the preview inside a parent window and the relaunch as an executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "SaverFixture.h"

using namespace apptest;

namespace {

// Time enough for the scene to run past its start-up time (1.5 s of scene time).
constexpr int kPastStartupMs = 2500;
// How long a saver without a rendering context (which takes no F3 picture to wait on) must outlive
// an input.
constexpr int kStaysMs = 800;
// The wake period after the first input with the monitor off.
constexpr ULONGLONG kWakeMs = 2500;

// The window covers the screen in the mode the saver run is in (measured while it runs).
void expectCoversTheScreen(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), r.right - r.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top);
}

}  // namespace

TEST_F(SaverTest, FullScreenWindowHasItsClassTitleStyleAndScreenSize) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("ScrClass", windowClass(window));
    EXPECT_EQ("VantrelWindow", windowTitle(window));
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              style & static_cast<LONG>(0xFFFF0000));
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(nullptr, GetParent(window));
    // The display mode is kept, so the window covers the screen at its current size.
    expectCoversTheScreen(window);
    expectEscapeEnds(saver, window);
}

// The description the system's display settings show for the saver, and the built-in world.
TEST_F(SaverTest, ProgramCarriesItsDescriptionAndTheBuiltInWorld) {
    HMODULE module = LoadLibraryExA(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    char text[128] = {};
    EXPECT_GT(LoadStringA(module, 1, text, sizeof text), 0);
    EXPECT_STREQ("Korvane for your screen...", text);
    HRSRC world = FindResourceA(module, MAKEINTRESOURCEA(106), MAKEINTRESOURCEA(300));
    ASSERT_NE(nullptr, world) << "no built-in world (resource type 300, id 106)";
    EXPECT_GT(SizeofResource(module, world), 1000u);
    FreeLibrary(module);
}

TEST_F(SaverTest, WindowCloseFromOutsideIsIgnoredButEscapeEndsIt) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WM_CLOSE, 0, 0);
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);       // Alt+F4
    PostMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);  // the system starting a saver again
    expectStays(saver, window, "WM_CLOSE, Alt+F4 or the system starting a saver");
    EXPECT_TRUE(IsWindow(window));
    expectEscapeEnds(saver, window);
}

TEST_F(SaverTest, MouseMovementClosesOnlyAfterStartupAndBeyondFiftyPixels) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    // Far away but right at the start: the scene has not run for 1.5 s yet.
    moveCursor(window, 600, 300);
    expectStays(saver, window, "a movement during the start-up time");
    moveCursor(window, 300, 300);
    pumpFor(kPastStartupMs);
    // Jitter of exactly 50 pixels on both axes from the start position never closes.
    moveCursor(window, 350, 350);
    moveCursor(window, 250, 250);
    expectStays(saver, window, "a movement of 50 pixels");
    // 51 pixels on one axis does.
    moveCursor(window, 351, 300);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "a movement of 51 pixels did not close the saver";
}

// Input that the saver shows or steers with, and system messages it must swallow: it keeps running.
TEST_F(SaverTest, KeysAndMessagesThatDoNotClose) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    pumpFor(kPastStartupMs);
    for (WPARAM key : {VK_F1, VK_F2, VK_F5, VK_F5, VK_SPACE, VK_CONTROL, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
        postKey(window, key);
        expectStays(saver, window, "key " + std::to_string(key));
        ASSERT_TRUE(saver.running());
    }
    PostMessageA(window, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
    expectStays(saver, window, "a suspend query");
    expectEscapeEnds(saver, window);
}

struct ClosingInput {
    const char* name;
    UINT message;
    WPARAM wParam;
};

class SaverClosesOn : public SaverTest, public ::testing::WithParamInterface<ClosingInput> {};

TEST_P(SaverClosesOn, Input) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    PostMessageA(window, GetParam().message, GetParam().wParam, 0);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << GetParam().name << " did not end the saver with 0";
}

INSTANTIATE_TEST_SUITE_P(AnyKeyButtonOrResume, SaverClosesOn,
                         ::testing::Values(ClosingInput{"letter", WM_KEYDOWN, 'A'},
                                           ClosingInput{"left", WM_LBUTTONDOWN, 0},
                                           ClosingInput{"right", WM_RBUTTONDOWN, 0},
                                           ClosingInput{"middle", WM_MBUTTONDOWN, 0},
                                           ClosingInput{"resume", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND}),
                         [](const ::testing::TestParamInfo<ClosingInput>& p) { return std::string(p.param.name); });

TEST_F(SaverTest, MonitorOffFirstMovementWakesAndAButtonThenCloses) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    pumpFor(kPastStartupMs);
    // Sent, so the monitor is off for the saver when the call returns.
    SendMessageTimeoutA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2, SMTO_NORMAL, kExitWaitMs, nullptr);
    moveCursor(window, 600, 600);
    expectStays(saver, window, "the first movement with the monitor off");
    // Within the 2.5 s wake period a button closes.
    postButton(window, WM_LBUTTONDOWN);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs));
}

TEST_F(SaverTest, MonitorOffKeysDoNotCloseUntilTheWakePeriodEnds) {
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    SendMessageTimeoutA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2, SMTO_NORMAL, kExitWaitMs, nullptr);
    postKey(window, 'A');  // starts the wake period
    postKey(window, 'B');  // keys do not close during it
    expectStays(saver, window, "a key during the wake period");
    // The period began before those pictures. Once it is due, two more pictures give the saver
    // moments with an empty queue, where its timer ends the period: back to normal.
    const ULONGLONG over = GetTickCount64() + kWakeMs;
    pumpUntil([&] { return GetTickCount64() >= over; }, static_cast<int>(kWakeMs));
    ASSERT_TRUE(handledSoFar(saver, window));
    postKey(window, 'C');
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "a key after the wake period did not close the saver";
}

TEST_F(SaverTest, SecondInstanceEndsWithOneWhileTheFirstRuns) {
    Process first;
    HWND window = startSaverWindow(first);
    ASSERT_NE(nullptr, window);
    for (const char* arguments : {"/s", "/p 0", "/c"}) {
        Process second;
        ASSERT_TRUE(startSaver(second, arguments));
        EXPECT_EQ(1u, second.waitExit(kExitWaitMs)) << arguments;
    }
    EXPECT_TRUE(first.running());
    expectEscapeEnds(first, window);
}

// Modes without a window end at once with 0: the change-password request, an unknown switch, a
// preview without a valid parent. (Configuration mode shows its dialog: ConfigDialogTest.)
TEST_F(SaverTest, ModesWithoutAWindowEndAtOnce) {
    for (const char* arguments : {"/a", "/a 12", "/x", "/p 0"}) {
        Process saver;
        ASSERT_TRUE(startSaver(saver, arguments));
        EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "arguments \"" << arguments << "\"";
        EXPECT_EQ(nullptr, waitForSaverWindow(saver.id(), 0)) << arguments;
    }
}

// ---- preview ---------------------------------------------------------------------------------------

namespace {

LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A stand-in for the system's display settings: a visible window the preview goes into.
HWND makeParentWindow(int width, int height) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = parentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "AppTestPreviewParent";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "AppTestPreviewParent", "preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                           width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
}

}  // namespace

TEST_F(SaverTest, PreviewIsAChildOfTheGivenWindowIgnoresInputAndClosesOnWindowClose) {
    HWND parent = makeParentWindow(333, 222);
    ASSERT_NE(nullptr, parent);
    const auto handle = std::to_string(reinterpret_cast<std::uintptr_t>(parent));
    for (const std::string& arguments : {"/p " + handle, "-l:" + handle}) {
        Process saver;
        ASSERT_TRUE(startSaver(saver, arguments));
        HWND child = waitForSaverWindow(saver.id(), kWindowWaitMs, parent);
        ASSERT_NE(nullptr, child) << arguments;
        EXPECT_EQ(parent, GetParent(child));
        EXPECT_EQ("VantrelPreview", windowTitle(child));
        EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_VISIBLE), GetWindowLongA(child, GWL_STYLE));
        EXPECT_EQ(0, GetWindowLongA(child, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY);
        RECT parentRect = {}, childRect = {}, childClient = {};
        GetWindowRect(parent, &parentRect);
        GetWindowRect(child, &childRect);
        EXPECT_EQ(parentRect.right - parentRect.left, childRect.right - childRect.left);
        EXPECT_EQ(parentRect.bottom - parentRect.top, childRect.bottom - childRect.top);
        // Placed at (0, 0) of the parent's client area.
        POINT origin = {childRect.left, childRect.top};
        ScreenToClient(parent, &origin);
        EXPECT_EQ(0, origin.x);
        EXPECT_EQ(0, origin.y);
        GetClientRect(child, &childClient);

        // Movement, buttons and WM_CLOSE's absence: the preview stays.
        pumpFor(kPastStartupMs);
        PostMessageA(child, WM_MOUSEMOVE, 0, MAKELPARAM(200, 150));
        SetCursorPos(700, 600);
        PostMessageA(child, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        PostMessageA(child, WM_LBUTTONDOWN, 0, 0);
        PostMessageA(child, WM_RBUTTONDOWN, 0, 0);
        expectStays(saver, child, "mouse input to the preview");

        PostMessageA(child, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "WM_CLOSE did not end the preview";
        EXPECT_FALSE(IsWindow(child));
    }
    DestroyWindow(parent);
}

TEST_F(SaverTest, PreviewEndsWhenItsParentIsDestroyed) {
    HWND parent = makeParentWindow(200, 150);
    ASSERT_NE(nullptr, parent);
    Process saver;
    ASSERT_TRUE(startSaver(saver, "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent))));
    HWND child = waitForSaverWindow(saver.id(), kWindowWaitMs, parent);
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(handledSoFar(saver, child)) << "the preview does not run";
    DestroyWindow(parent);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs));
}

// ---- relaunch --------------------------------------------------------------------------------------

// With the OpenGL replacement library beside it, the saver copies itself to Vantrex.exe in its own
// folder and starts the copy by its full, quoted path; the copy runs the saver itself. A file of
// that name in the current folder is neither used nor touched.
TEST_F(SaverTest, RelaunchesAsExecutableCopyInItsOwnFolder) {
    ASSERT_TRUE(writeWholeFile(work() + "vexoglr9.dll", {}));
    const std::string elsewhere = work() + "current folder\\";
    makeFolders(elsewhere);
    const std::vector<unsigned char> decoy = {'d', 'e', 'c', 'o', 'y'};
    ASSERT_TRUE(writeWholeFile(elsewhere + "Vantrex.exe", decoy));

    writeSettings(setup_);
    Process original;
    ASSERT_TRUE(original.start("\"" + program() + "\" /s", elsewhere));
    EXPECT_EQ(0u, original.waitExit(kExitWaitMs));

    const std::string copy = work() + "Vantrex.exe";
    ASSERT_TRUE(fileExists(copy)) << "no copy in the program's folder";
    EXPECT_EQ(readWholeFile<Bytes>(program()), readWholeFile<Bytes>(copy));
    EXPECT_EQ(decoy, readWholeFile<Bytes>(elsewhere + "Vantrex.exe"));

    HWND window = waitForSaverWindow(0, kWindowWaitMs);
    ASSERT_NE(nullptr, window) << "the copy shows no saver window";
    DWORD copyId = 0;
    GetWindowThreadProcessId(window, &copyId);
    Process relaunched;
    ASSERT_TRUE(relaunched.attach(copyId));
    const std::string image = relaunched.imagePath();
    ASSERT_GE(image.size(), 11u);
    EXPECT_EQ(0, _stricmp(image.substr(image.size() - 11).c_str(), "Vantrex.exe")) << image;
    EXPECT_EQ("VantrelWindow", windowTitle(window));
    expectEscapeEnds(relaunched, window);
}

// The copy was started without the ".scr" name: it never hands over again, even with the library
// present.
TEST_F(SaverTest, CopyNamedExeRunsItselfWithTheLibraryPresent) {
    ASSERT_TRUE(writeWholeFile(work() + "vexoglr9.dll", {}));
    const std::string exe = work() + "Vantrex.exe";
    ASSERT_TRUE(copyFile(program(), exe));
    writeSettings(setup_);
    Process saver;
    ASSERT_TRUE(saver.start("\"" + exe + "\" /s", work()));
    HWND window = waitForSaverWindow(saver.id(), kWindowWaitMs);
    ASSERT_NE(nullptr, window);
    expectEscapeEnds(saver, window);
}

// ---- display mode and sound ------------------------------------------------------------------------

namespace {

void expectSameMode(const DEVMODEA& before, const DEVMODEA& after) {
    EXPECT_EQ(before.dmPelsWidth, after.dmPelsWidth);
    EXPECT_EQ(before.dmPelsHeight, after.dmPelsHeight);
    EXPECT_EQ(before.dmBitsPerPel, after.dmBitsPerPel);
}

}  // namespace

// A saver run that switches the display mode puts the desktop's mode back when it ends. Its window
// covers the screen in the mode the system gave it: the configured one, or the desktop's where the
// system refuses the switch, as a virtual X server does.
TEST_F(SaverTest, DisplayModeIsTheDesktopsAgainAfterASwitchingRun) {
    const DEVMODEA before = currentDisplayMode();
    setup_.switchMode = 1;
    setup_.width = 800;
    setup_.height = 600;
    setup_.bitsPerPixel = 16;
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    expectCoversTheScreen(window);
    expectEscapeEnds(saver, window);
    expectSameMode(before, currentDisplayMode());
}

struct DisplaySettings {
    const char* name;
    std::uint32_t width, height, bitsPerPixel;
};

class SaverWithDisplaySettings : public SaverTest, public ::testing::WithParamInterface<DisplaySettings> {};

// Stored display settings that no screen has keep the defaults: the switching saver's window still
// covers the screen, a click on the screen ends it, and the desktop's mode is back afterwards.
TEST_P(SaverWithDisplaySettings, CoverTheScreenAndEndOnAClick) {
    const DEVMODEA before = currentDisplayMode();
    setup_.switchMode = 1;
    setup_.width = GetParam().width;
    setup_.height = GetParam().height;
    setup_.bitsPerPixel = GetParam().bitsPerPixel;
    SetCursorPos(before.dmPelsWidth / 2, before.dmPelsHeight / 2);  // the click then moves nothing
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    expectCoversTheScreen(window);
    clickAt(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "a click on the screen did not end the saver";
    expectSameMode(before, currentDisplayMode());
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, SaverWithDisplaySettings,
                         ::testing::Values(DisplaySettings{"AllBitsSet", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                                           DisplaySettings{"Zero", 0, 0, 0},
                                           DisplaySettings{"TooLarge", 100000, 100000, 100000},
                                           DisplaySettings{"OnlyTheHeight", 1024, 0xFFFFFFFF, 32}),
                         [](const ::testing::TestParamInfo<DisplaySettings>& p) { return std::string(p.param.name); });

// ---- without a rendering context ------------------------------------------------------------------

namespace {

enum class CloseBy { Key, Button, Movement };

struct CloseInput {
    const char* name;
    CloseBy by;
};

// The input that closes the saver: Escape, a left button, or a movement of 100 pixels from where
// the cursor started (300, 300).
void closeBy(HWND window, CloseBy by) {
    switch (by) {
    case CloseBy::Key:
        postKey(window, VK_ESCAPE);
        break;
    case CloseBy::Button:
        postButton(window, WM_LBUTTONDOWN);
        break;
    case CloseBy::Movement:
        moveCursor(window, 400, 300);
        break;
    }
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : readWholeFile<std::string>(path)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

}  // namespace

class SaverWithoutContext : public SaverTest, public ::testing::WithParamInterface<CloseInput> {
protected:
    void TearDown() override {
        SetEnvironmentVariableA("VANTREL_FAKE_GL_LOG", nullptr);
        SaverTest::TearDown();
    }
};

// The configured GL library sets a pixel format but makes no rendering context. The saver keeps its
// window and its input: it never starts the renderer or draws (no GL call at all but the pixel
// format's, F1 to F5 included), takes no screenshot, and ends on a key, a button or a movement past
// its start-up time, as with a context.
TEST_P(SaverWithoutContext, DrawsNothingAndEndsOnInput) {
    ASSERT_TRUE(copyFile(APP_TEST_NO_CONTEXT_GL, work() + "3dfxvgl.dll"));
    const std::string log = work() + "gl-calls.txt";
    SetEnvironmentVariableA("VANTREL_FAKE_GL_LOG", log.c_str());
    setup_.useGL = 2;
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    expectCoversTheScreen(window);
    if (GetParam().by == CloseBy::Movement) {
        moveCursor(window, 600, 300);
        EXPECT_EQ(STILL_ACTIVE, saver.waitExit(300)) << "a movement during the start-up time closed the saver";
        moveCursor(window, 300, 300);
    }
    pumpFor(kPastStartupMs);
    for (WPARAM key : {VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F4})
        postKey(window, key);
    EXPECT_EQ(STILL_ACTIVE, saver.waitExit(kStaysMs));
    closeBy(window, GetParam().by);
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "the saver without a context did not end on input";
    const std::vector<std::string> calls = {"wglChoosePixelFormat", "wglDescribePixelFormat", "wglSetPixelFormat"};
    EXPECT_EQ(calls, linesOf(log)) << "GL calls other than the pixel format's, or none of them";
    EXPECT_FALSE(fileExists(shots() + "scrn0000.jpg")) << "F3 wrote a screenshot";
    EXPECT_FALSE(fileExists(shots() + "scrn0000.tga")) << "F4 wrote a screenshot";
}

INSTANTIATE_TEST_SUITE_P(AnyInput, SaverWithoutContext,
                         ::testing::Values(CloseInput{"Escape", CloseBy::Key},
                                           CloseInput{"Button", CloseBy::Button},
                                           CloseInput{"Movement", CloseBy::Movement}),
                         [](const ::testing::TestParamInfo<CloseInput>& p) { return std::string(p.param.name); });

// ---- a frame stuck in the driver ------------------------------------------------------------------

namespace {

// Generous bounds from the input: the saver gives a stuck frame 0.4 s, and Wine without a window
// manager takes about 2 s to hide a window and 2 s more to end a process (the close with frames
// that return takes about 4 s here).
constexpr int kCloseBoundMs = 8000;

struct StuckClose {
    const char* name;
    CloseBy by;
    bool stuck;  // false: the frames return, for the close's time beside the stuck one
};

}  // namespace

class SaverWithStuckFrame : public SaverTest, public ::testing::WithParamInterface<StuckClose> {};

// The configured GL library passes every call on to the system's, but its swap never returns once
// the trigger file exists: written before the start, it holds the first frame inside the driver, so
// the scene time never passes the start-up time. A key, a click, or a movement past the distance
// once the window has been up for the start-up time still ends the saver: its window goes and the
// process ends with exit code 0 within a generous bound of the input. The same close with frames
// that return (the world shows through the library) gives the time to compare with.
TEST_P(SaverWithStuckFrame, InputEndsItWhateverTheFrameDoes) {
    const StuckGl gl(APP_TEST_STUCK_GL, work(), "3dfxvgl.dll", GetParam().stuck);
    ASSERT_TRUE(gl.placed());
    setup_.useGL = 2;
    Process saver;
    HWND window = startSaverWindow(saver);
    ASSERT_NE(nullptr, window);
    if (GetParam().stuck) {
        ASSERT_TRUE(gl.waitUntilHeld(kWindowWaitMs)) << "the first frame did not get stuck";
    } else {
        expectShowsAWorld(worldShown(window, "through.jpg"), "the world through the library");
    }
    if (GetParam().by == CloseBy::Movement) pumpFor(kPastStartupMs);
    const ULONGLONG asked = GetTickCount64();
    closeBy(window, GetParam().by);
    const CloseTimes times = timeClose(saver, window, asked, kCloseBoundMs, std::string("saver close, ") + GetParam().name);
    EXPECT_GE(times.windowGoneMs, 0) << "the window stayed";
    EXPECT_GE(times.endedMs, 0) << "the saver did not end";
    EXPECT_EQ(0u, saver.waitExit(kExitWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Input, SaverWithStuckFrame,
                         ::testing::Values(StuckClose{"EscapeStuck", CloseBy::Key, true},
                                           StuckClose{"ButtonStuck", CloseBy::Button, true},
                                           StuckClose{"MovementStuck", CloseBy::Movement, true},
                                           StuckClose{"EscapeReturning", CloseBy::Key, false}),
                         [](const ::testing::TestParamInfo<StuckClose>& p) { return std::string(p.param.name); });

// The start sound: a wave file played in a loop, a missing one, a name that is not a wave file.
// Each run starts, shows its window and ends cleanly on Escape (the sound is stopped on the way out).
TEST_F(SaverTest, StartSoundChoicesRunAndEndCleanly) {
    // A short silent wave file: 8 kHz, 8 bits, mono, 800 samples.
    std::vector<unsigned char> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                       16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0,
                                       1, 0, 8, 0, 'd', 'a', 't', 'a', 0x20, 0x03, 0, 0};
    wave.resize(wave.size() + 800, 0x80);
    const std::uint32_t riffSize = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));
    ASSERT_TRUE(writeWholeFile(work() + "tune.wav", wave));

    for (const std::string& file : {work() + "tune.wav", work() + "missing.WAV", work() + "tune.mid"}) {
        setup_.playWave = 1;
        setWaveFile(file);
        Process saver;
        HWND window = startSaverWindow(saver);
        ASSERT_NE(nullptr, window) << file;
        expectStays(saver, window, "starting with " + file);
        expectEscapeEnds(saver, window);
    }
}
