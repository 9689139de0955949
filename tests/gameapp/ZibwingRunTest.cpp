// The stand-alone game end to end under Wine: its window in both modes, its sounds as the QMDX
// library's trace shows them (start-up, focus, a shot, a lost level and the notice that brings the
// swarm loop back, shut-down), steering seen in its screenshots, the level stored on Escape, and
// the screen saver's mutex.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "tests/director/DirectorWorlds.h"

using namespace gametest;

namespace {

// The shipped level; the blank in the work folder's name makes its path need the quotes.
const char* const kLevel = "zibbet_demo.tnt";

std::string hexOf(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// The wave handle each sound file was loaded as, from the trace's OpenWave lines.
std::map<std::string, std::string> wavesByFile(const std::vector<TraceLine>& lines) {
    std::map<std::string, std::string> waves;
    for (const TraceLine& l : lines)
        if (l.size() >= 7 && l[0] == "QMDX_OpenWave") waves[l[2]] = l[6];
    return waves;
}

// The start-up sequence: a session of eight channels at the master volume, the swarm loop loaded and
// started endlessly on the first free channel, then the four effects.
void expectStartUp(const std::vector<TraceLine>& lines) {
    ASSERT_GE(lines.size(), 20u);
    EXPECT_TRUE(startsWith(lines[0], {"QMDX_InitEx"}));
    EXPECT_EQ(lines[0][2] + lines[0][3] + lines[0][4] + lines[0][5], "{size64,channels8}");
    const std::string s = lines[0].back();
    const std::vector<TraceLine> expected = {
        {"QMDX_Activate", s, "1", "->", "0"},
        {"QMDX_OpenChannel", s, "0", "1", "->", "0"},
    };
    EXPECT_EQ(lines[1], expected[0]);
    EXPECT_EQ(lines[2], expected[1]);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(lines[3 + c], (TraceLine{"QMDX_ConfigureChannel", s, std::to_string(c), "0x1ff0000", "0", "0", "->", "0"}));
    EXPECT_EQ(lines[11], (TraceLine{"QMDX_SetVolume", s, "0", "0x1", "25000", "->", "0"}));
    EXPECT_TRUE(startsWith(lines[12], {"QMDX_OpenWave", s, "\"sounds\\zibbets.wav\"", "0", "1", "->"}));
    EXPECT_EQ(lines[13], (TraceLine{"QMDX_FindChannel", s, "0", "0", "->", "0"}));
    ASSERT_GE(lines[12].size(), 7u);
    EXPECT_EQ(lines[14], (TraceLine{"QMDX_PlayEx", s, "0", "1", lines[12][6], "-1", "{size", "40,", "notify", "0x0}", "->", "0"}));
    const char* effects[] = {"\"sounds\\Bgun.wav\"", "\"sounds\\fail.wav\"", "\"sounds\\winner.wav\"", "\"sounds\\explode.wav\""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(startsWith(lines[15 + i], {"QMDX_OpenWave", s, effects[i], "0", "1", "->"})) << effects[i];
        EXPECT_NE(lines[15 + i].back(), "0x0") << effects[i] << " was not loaded";
    }
}

// The end: every channel stopped and closed, the five waves freed, the session closed.
void expectShutDown(const std::vector<TraceLine>& lines) {
    const int stop = find(lines, {"QMDX_StopChannel"});
    ASSERT_GE(stop, 0) << "no shut-down in the trace";
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(stop) + 8);
    EXPECT_TRUE(startsWith(lines[stop + 1], {"QMDX_CloseChannel"}));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(startsWith(lines[stop + 2 + i], {"QMDX_FreeWave"}));
    EXPECT_TRUE(startsWith(lines[stop + 7], {"QMDX_CloseSession"}));
}

}  // namespace

// A windowed game on the shipped level, started with its path quoted: the window, the start-up
// sounds, focus loss and gain, and Escape, which stores the level reached without touching the
// stored display size.
TEST_F(GameTest, WindowedGameItsSoundsAndEscape) {
    ASSERT_TRUE(copyWorld(kLevel));
    // A damaged stored level (-1) counts as the first level, so leaving stores level 0 and writes
    // the record back: the window's client size must not become the stored display size.
    setup_.level = -1;
    Process game;
    HWND window = startGameWindow(game, "\"" + work() + kLevel + "\"");
    ASSERT_NE(nullptr, window);

    EXPECT_EQ("Korvane", windowClass(window));
    EXPECT_EQ("Korvane - Go Space Zibbets! - DemoVersion", windowTitle(window));
    EXPECT_EQ(0x86CE0000u | WS_VISIBLE, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & 0xFFFF0000u);
    EXPECT_EQ(nullptr, GetMenu(window));
    EXPECT_EQ(0x23u, static_cast<DWORD>(GetClassLongPtrA(window, GCL_STYLE)));
    HMODULE program = LoadLibraryExA((work() + "Zibwing.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, program);
    EXPECT_NE(nullptr, FindResourceA(program, MAKEINTRESOURCEA(104), MAKEINTRESOURCEA(14))) << "no icon 104";  // RT_GROUP_ICON
    EXPECT_EQ(nullptr, FindResourceA(program, "Korvane", MAKEINTRESOURCEA(4))) << "a menu";                   // RT_MENU
    FreeLibrary(program);
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(640, r.right - r.left);
    EXPECT_EQ(480 + GetSystemMetrics(SM_CYCAPTION), r.bottom - r.top);

    // The focus came with the window: every sound resumed (the swarm loop already plays).
    std::vector<TraceLine> lines = waitForTrace({"QMDX_RestartChannel"}, kWindowWaitMs);
    expectStartUp(lines);
    ASSERT_FALSE(HasFatalFailure());
    const std::string s = lines[0].back();
    EXPECT_EQ(lines.back(), (TraceLine{"QMDX_RestartChannel", s, "1", "1", "->", "0"}));

    PostMessageA(window, WM_KILLFOCUS, 0, 0);
    lines = waitForTrace({"QMDX_PauseChannel", s, "1", "1"}, kExitWaitMs, lines.size());
    PostMessageA(window, WM_SETFOCUS, 0, 0);
    lines = waitForTrace({"QMDX_RestartChannel", s, "1", "1"}, kExitWaitMs, lines.size());

    expectEscapeEnds(game, window);
    expectShutDown(trace());
    EXPECT_EQ(0, readGameNumber("", "level"));
    EXPECT_EQ(640, readGameNumber("Display", "width"));
    EXPECT_EQ(480, readGameNumber("Display", "height"));
}

// Full screen: the window covers the configured size at the origin without a frame; the arrow keys
// turn the player (the picture moves far more than the world does by itself) and space fires; the
// display mode is the desktop's again after Escape.
TEST_F(GameTest, FullScreenGameSteersAndFiresWithTheKeyboard) {
    ASSERT_TRUE(copyWorld(kLevel));
    const DEVMODEA before = currentDisplayMode();
    setup_.fullScreen = 1;
    setup_.width = 800;
    setup_.height = 600;
    Process game;
    HWND window = startGameWindow(game, "\"" + work() + kLevel + "\"");
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0x86000000u | WS_VISIBLE, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & 0xFFFF0000u);
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(800, r.right - r.left);
    EXPECT_EQ(600, r.bottom - r.top);

    std::vector<TraceLine> lines = waitForTrace({"QMDX_RestartChannel"}, kWindowWaitMs);
    ASSERT_FALSE(lines.empty());
    const std::string s = lines[0].back();
    const std::string gun = wavesByFile(lines).at("\"sounds\\Bgun.wav\"");
    SetCursorPos(400, 300);  // the game reads keys while the pointer is over it
    // F3 pictures until the level shows; then the view's change in 700 ms without and with steering.
    Picture still1;
    pumpUntil([&] {
        still1 = snapshot(window, "still1.jpg");
        return still1.rgb.empty() || measure(still1).distinctColours >= 40;
    }, kWindowWaitMs);
    pumpFor(700);
    const Picture still2 = snapshot(window, "still2.jpg");
    holdKey(VK_LEFT, 700);
    const Picture turned = snapshot(window, "turned.jpg");
    ASSERT_EQ(800, still1.width);
    ASSERT_EQ(600, still1.height);
    const PictureStats stats = measure(still1);
    EXPECT_GE(stats.distinctColours, 40) << "the level is not shown";
    const double byItself = meanDifference(still1, still2);
    const double byTurning = meanDifference(still2, turned);
    EXPECT_GT(byTurning, 5.0) << "the left arrow did not turn the view";
    EXPECT_GT(byTurning, 3.0 * byItself) << "the view moved as much without steering";

    // Fire (space, polled like the arrows) plays the gun once on the next free channel, no notice
    // asked.
    holdKey(VK_SPACE, 120);
    lines = waitForTrace({"QMDX_PlayEx", s, "1", "1", gun}, kExitWaitMs, lines.size());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (TraceLine{"QMDX_PlayEx", s, "1", "1", gun, "0", "{size", "40,", "notify", "0x0}", "->", "1"}));

    expectEscapeEnds(game, window);
    const DEVMODEA after = currentDisplayMode();
    EXPECT_EQ(before.dmPelsWidth, after.dmPelsWidth);
    EXPECT_EQ(before.dmPelsHeight, after.dmPelsHeight);
    EXPECT_EQ(before.dmBitsPerPel, after.dmBitsPerPel);
}

// A level whose swarm times out after three seconds: the lost level pauses the swarm loop and plays
// the lost sound with the game window to be told; when it ends the library posts MM_WOM_DONE and the
// swarm loop goes on where it was.
TEST_F(GameTest, LostLevelSoundAndItsNoticeResumeTheSwarmLoop) {
    directortest::WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.playerCamera = 0;
    spec.flocks = 1;
    spec.timeLimit = 3.0f;
    directortest::writeWorld(work() + "quick demo.tnt", spec);
    setup_.width = 320;
    setup_.height = 240;
    Process game;
    HWND window = startGameWindow(game, "\"" + work() + "quick demo.tnt\"");
    ASSERT_NE(nullptr, window);

    std::vector<TraceLine> lines = waitForTrace({"notice", "MM_WOM_DONE"}, kWindowWaitMs);
    ASSERT_FALSE(lines.empty());
    const std::string s = lines[0].back();
    const std::map<std::string, std::string> waves = wavesByFile(lines);
    const int swarmPlay = find(lines, {"QMDX_PlayEx", s, "0", "1", waves.at("\"sounds\\zibbets.wav\""), "-1"});
    ASSERT_GE(swarmPlay, 0);
    const int pause = find(lines, {"QMDX_PauseChannel", s, "0", "0"}, swarmPlay);
    ASSERT_GE(pause, 0) << "the lost level did not pause the swarm loop";
    const int lost = find(lines, {"QMDX_PlayEx", s}, pause);
    ASSERT_GE(lost, 0);
    const std::string window32 = hexOf(window);
    EXPECT_EQ(lines[lost], (TraceLine{"QMDX_PlayEx", s, lines[lost][2], "1", waves.at("\"sounds\\fail.wav\""), "0",
                                      "{size", "40,", "notify", window32 + "}", "->", lines[lost][2]}));
    EXPECT_EQ(lines.back(), (TraceLine{"notice", "MM_WOM_DONE", window32, lines[lost][2],
                                       waves.at("\"sounds\\fail.wav\""), "->", "1"}));
    // Nothing else ended the swarm loop on the way.
    EXPECT_EQ(find(lines, {"QMDX_FlushChannel", s, "0"}, swarmPlay), -1);

    // The notice brings the swarm loop back on its own channel.
    const std::size_t noticed = lines.size();
    EXPECT_FALSE(waitForTrace({"QMDX_RestartChannel", s, "0", "0"}, kExitWaitMs, noticed).empty())
        << "MM_WOM_DONE did not resume the swarm loop";
    expectEscapeEnds(game, window);
    // The game has ended: its whole trace shows whether the loop was started anew.
    EXPECT_EQ(find(trace(), {"QMDX_PlayEx"}, noticed), -1) << "the swarm loop was started anew";
}

// While the screen saver runs (it holds the mutex "Vantrel") the game ends at once without a window;
// without it, a game started with no world opens on an empty scene.
TEST_F(GameTest, SaverMutexEndsTheGameAndAnEmptyCommandLineOpensAnEmptyScene) {
    HANDLE saver = CreateMutexA(nullptr, TRUE, "Vantrel");
    ASSERT_NE(nullptr, saver);
    {
        Process game;
        ASSERT_TRUE(startGame(game, "\"" + work() + kLevel + "\""));
        EXPECT_EQ(0u, game.waitExit(kExitWaitMs));
        EXPECT_EQ(nullptr, waitForWindow("Korvane", game.id(), 0));
        EXPECT_FALSE(fileExists(tracePath())) << "the game started its sounds";
    }
    ReleaseMutex(saver);
    CloseHandle(saver);

    Process game;
    HWND window = startGameWindow(game, "");
    ASSERT_NE(nullptr, window);
    waitForTrace({"QMDX_RestartChannel"}, kWindowWaitMs);
    const Picture empty = snapshot(window, "empty.jpg");
    EXPECT_GT(measure(empty).dominantShare, 0.99) << "an empty scene shows something";
    expectEscapeEnds(game, window);
}

// ---- a frame stuck in the driver -------------------------------------------------------------------

namespace {

// Generous bounds from the input: the game gives a stuck frame 0.4 s, and Wine without a window
// manager takes about 2 s to hide a window and 2 s more to end a process.
constexpr int kCloseBoundMs = 8000;

struct GameClose {
    const char* name;
    bool stuck;  // false: the frames return, for the close's time beside the stuck one
};

}  // namespace

class GameWithStuckFrame : public GameTest, public ::testing::WithParamInterface<GameClose> {};

// The GL library a windowed game takes with useGL 3 ("vexogl.dll") passes every call on to the
// system's, but its swap never returns once the trigger file exists: written before the start, it
// holds the first frame inside the driver. Escape still ends the game within a generous bound, with
// the sound shut down and the level reached stored (a damaged stored level, -1, counts as the first
// level, so 0 is stored). The same close with frames that return (the level shows through the
// library) gives the time to compare with.
TEST_P(GameWithStuckFrame, EscapeEndsItAndStoresTheLevel) {
    ASSERT_TRUE(copyWorld(kLevel));
    const StuckGl gl(APP_TEST_STUCK_GL, work(), "vexogl.dll", GetParam().stuck);
    ASSERT_TRUE(gl.placed());
    setup_.useGL = 3;
    setup_.level = -1;
    Process game;
    HWND window = startGameWindow(game, "\"" + work() + kLevel + "\"");
    ASSERT_NE(nullptr, window);
    ASSERT_FALSE(waitForTrace({"QMDX_RestartChannel"}, kWindowWaitMs).empty());
    if (GetParam().stuck) {
        ASSERT_TRUE(gl.waitUntilHeld(kWindowWaitMs)) << "the first frame did not get stuck";
    } else {
        Picture shown;
        pumpUntil([&] {
            shown = snapshot(window, "through.jpg");
            return shown.rgb.empty() || measure(shown).distinctColours >= 40;
        }, kWindowWaitMs);
        EXPECT_GE(measure(shown).distinctColours, 40) << "the level does not show through the library";
    }
    const ULONGLONG asked = GetTickCount64();
    postKey(window, VK_ESCAPE);
    const CloseTimes times = timeClose(game, window, asked, kCloseBoundMs, std::string("game close, ") + GetParam().name);
    EXPECT_GE(times.windowGoneMs, 0) << "the window stayed";
    EXPECT_GE(times.endedMs, 0) << "the game did not end";
    EXPECT_EQ(0u, game.waitExit(kExitWaitMs));
    expectShutDown(trace());
    EXPECT_EQ(0, readGameNumber("", "level"));
}

INSTANTIATE_TEST_SUITE_P(Frames, GameWithStuckFrame,
                         ::testing::Values(GameClose{"Stuck", true}, GameClose{"Returning", false}),
                         [](const ::testing::TestParamInfo<GameClose>& p) { return std::string(p.param.name); });
