// KorvaLauncher end to end: the program started from a work folder of its own, its dialogs found by
// caption and worked with window messages as a user's clicks would, the game's registry key read
// back, and the "game" it starts played by a recorder program that writes its command line and
// current folder to a file and ends. Screenshots of the launcher and of every settings page are
// saved for a look at their layout.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/AppTestUtil.h"
#include "tests/app/DialogDriver.h"
#include "tests/support/RunningPrograms.h"

using namespace apptest;

namespace {

const char* const kLauncherCaption = "Vantrel v2.2 Rovanta Launcher!";
const char* const kSettingsCaption = "Rovanta(tm) v2.20 Configuration - DEMO";
const char* const kGameKey = "Software\\Korvane\\ZibwingDemo";
const char* const kGameDisplayKey = "Software\\Korvane\\ZibwingDemo\\Display";
constexpr int kTabs = 1033;
constexpr int kNewGame = 1021, kResumeGame = 1023, kChangeSettings = 1020, kHelp = 1018, kAbout = 1027;
constexpr int kWindowWaitMs = 30000;
constexpr int kExitWaitMs = 15000;

std::string outputFolder() { return APP_TEST_OUTPUT_DIR; }

// The recorder by its Windows path (the build gives its path on the build machine; Wine shows the
// root of that file system as drive Z:).
std::string recorderPath() {
    std::string path = "Z:" + std::string(APP_TEST_RECORDER);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// One start of the recorder: the command line it received, its current folder and its process id.
struct Start {
    std::string commandLine;
    std::string folder;
    DWORD processId = 0;
};

// Whether a process that has ended is still held open by another process: its object then lives on
// and can be opened by its id. Waits for a process that is still ending; an id that now names a
// running process of another program was given back, so nobody held the old one.
bool heldAfterItEnded(DWORD processId) {
    int endedAndOpen = 0;
    for (int i = 0; i < 500; ++i) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (!process) return false;
        const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        CloseHandle(process);  // only the other holders are left
        if (ended && ++endedAndOpen >= 40) return true;
        pumpFor(25);
    }
    return false;
}

const std::vector<ControlSpec> kDisplayControls = {
    {-1, "Static", "Game window:", 0, 0},
    {1006, "ComboBox", nullptr, kComboType | CBS_SORT, CBS_DROPDOWNLIST},
    {1007, "Button", "Use 'Full Screen':", kButtonType | BS_LEFTTEXT, BS_AUTOCHECKBOX | BS_LEFTTEXT},
    {1005, "Button", "3D Configuration - System OpenGL", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kSoundsControls = {
    {1025, "Button", "Play Music", kButtonType, BS_AUTOCHECKBOX},
    {1026, "Button", "Play Effects", kButtonType, BS_AUTOCHECKBOX},
};

class LauncherTest : public ::testing::Test {
protected:
    // Web pages open with the recorder, so that Help and the settings dialog's Help are seen.
    static void SetUpTestSuite() {
        const std::string command = "\"" + recorderPath() + "\" \"%1\"";
        for (const char* classes : {"Software\\Classes\\", ""}) {
            HKEY root = *classes ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
            setClassString(root, std::string(classes) + ".htm", "KorvaTestPage");
            setClassString(root, std::string(classes) + "KorvaTestPage\\shell\\open\\command", command);
        }
    }

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // A blank in the folder name: the game's command line and the help paths carry it.
        work_ = std::string(temp) + "korva launcher\\" + info->name() + "\\";
        removeTree(work_);
        makeFolders(work_ + "shots");
        program_ = work_ + "KorvaLauncher.exe";
        ASSERT_TRUE(copyFile(binFolder() + "KorvaLauncher.exe", program_)) << "no KorvaLauncher.exe in " << binFolder();
        ASSERT_TRUE(writeWholeFile(work_ + "index.htm", std::string("<html>main help</html>")));
        ASSERT_TRUE(writeWholeFile(work_ + "gindex.htm", std::string("<html>game settings help</html>")));
        record_ = work_ + "starts.txt";
        SetEnvironmentVariableA("VANTREL_RECORD_FILE", record_.c_str());
        SetEnvironmentVariableA("VANTREL_RECORD_PROCESS_ID", "1");
        RegDeleteTreeA(HKEY_CURRENT_USER, kGameKey);
        runApp_ = "\"" + recorderPath() + "\" \"" + work_ + "zibbet_demo.tnt\"";
        setRegistryString(kGameKey, "runApp", runApp_);
        setRegistryString(kGameKey, "help", work_ + "index.htm");
        setRegistryNumber(kGameKey, "level", 0);
        setRegistryString(kGameDisplayKey, "snapshotDir", shots());
        SetCursorPos(600, 700);
    }

    void TearDown() override {
        if (helper_) DestroyWindow(helper_);
        removeTree(work_);
    }

    std::string shots() const { return work_ + "shots\\"; }

    // The game's display settings in the registry, with the system's OpenGL.
    static void storeDisplay(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD fullScreen) {
        setRegistryNumber(kGameDisplayKey, "width", width);
        setRegistryNumber(kGameDisplayKey, "height", height);
        setRegistryNumber(kGameDisplayKey, "bitsPerPixel", bitsPerPixel);
        setRegistryNumber(kGameDisplayKey, "fullScreen", fullScreen);
        setRegistryNumber(kGameDisplayKey, "useGL", 1);
    }

    // Starts the launcher in the work folder and waits for its dialog (null with a failure when none
    // appears).
    HWND startLauncher(Process& process) {
        if (!process.start("\"" + program_ + "\"", work_)) {
            ADD_FAILURE() << "the launcher did not start";
            return nullptr;
        }
        HWND dialog = waitForDialog(process.id(), kLauncherCaption, kWindowWaitMs);
        if (!dialog) ADD_FAILURE() << "no dialog captioned \"" << kLauncherCaption << "\" appeared";
        return dialog;
    }

    // Close or Escape, then the program ends with 1.
    void expectEnds(Process& process, HWND dialog, bool escape) {
        if (escape)
            PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            press(dialog, IDOK);
        EXPECT_EQ(1u, process.waitExit(kExitWaitMs)) << "the launcher did not end with 1";
    }

    // Another window takes the focus, then the launcher is activated again, as when the user comes
    // back from the game. Returns once the launcher's thread has taken each change in.
    void reactivate(HWND launcher) {
        if (!helper_)
            helper_ = CreateWindowExA(0, "STATIC", "elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetForegroundWindow(helper_);
        for (int i = 0; i < 250 && activeWindowOf(launcher) == launcher; ++i) pumpFor(20);
        EXPECT_NE(activeWindowOf(launcher), launcher) << "the launcher was not deactivated";
        SetForegroundWindow(launcher);
        for (int i = 0; i < 250 && activeWindowOf(launcher) != launcher; ++i) pumpFor(20);
        EXPECT_EQ(activeWindowOf(launcher), launcher) << "the launcher was not activated";
        SendMessageA(launcher, WM_NULL, 0, 0);
    }

    // The active window of the thread that runs the window.
    static HWND activeWindowOf(HWND window) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
        return info.hwndActive;
    }

    // The starts recorded so far, once there are at least `count` of them (waits up to 15 s).
    std::vector<Start> starts(std::size_t count) {
        std::vector<Start> found;
        const ULONGLONG end = GetTickCount64() + 15000;
        for (;;) {
            found.clear();
            const std::string body = readWholeFile(record_);
            std::size_t at = 0;
            Start start;
            while (at < body.size()) {
                const std::size_t eol = body.find('\n', at);
                if (eol == std::string::npos) break;  // a line still being written
                const std::string line = body.substr(at, eol - at);
                at = eol + 1;
                if (line.compare(0, 4, "cmd=") == 0) start.commandLine = line.substr(4);
                if (line.compare(0, 4, "dir=") == 0) start.folder = line.substr(4);
                if (line.compare(0, 4, "pid=") == 0) {
                    start.processId = static_cast<DWORD>(std::stoul(line.substr(4)));
                    found.push_back(start);
                }
            }
            if (found.size() >= count || GetTickCount64() >= end) return found;
            pumpFor(50);
        }
    }

    // The started game's command line is runApp as it stands, and it runs in the launcher's own
    // folder (the recorder shows the folder without its trailing backslash).
    void expectGameStart(const Start& start) {
        EXPECT_EQ(start.commandLine, runApp_);
        EXPECT_EQ(lower(start.folder + "\\"), lower(work_));
    }

    // Opens the settings dialog with Change Settings; the launcher steps aside meanwhile.
    HWND openSettings(Process& launcher, HWND dialog) {
        press(dialog, kChangeSettings);
        HWND settings = waitForDialog(launcher.id(), kSettingsCaption, kWindowWaitMs);
        if (!settings) {
            ADD_FAILURE() << "no dialog captioned \"" << kSettingsCaption << "\" appeared";
            return nullptr;
        }
        EXPECT_TRUE(IsIconic(dialog)) << "the launcher stays in view under its settings dialog";
        EXPECT_EQ(GetWindow(settings, GW_OWNER), dialog);
        return settings;
    }

    // OK or Cancel on the settings dialog; the launcher comes back.
    void closeSettings(HWND settings, HWND dialog, int button) {
        press(settings, button);
        expectLauncherBack(settings, dialog);
    }

    // The settings dialog has gone and the launcher is back in view.
    void expectLauncherBack(HWND settings, HWND dialog) {
        for (int i = 0; i < 300 && (IsWindow(settings) || !IsWindowVisible(dialog)); ++i) pumpFor(20);
        EXPECT_FALSE(IsWindow(settings));
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the launcher did not come back";
        EXPECT_FALSE(IsIconic(dialog)) << "the launcher came back minimised";
    }

    static HWND selectTab(HWND dialog, int index) { return apptest::selectTab(dialog, kTabs, index); }
    static void expectControls(HWND dialog, HWND page, const std::vector<ControlSpec>& specs, const char* name) {
        apptest::expectControls(dialog, kTabs, page, specs, name, outputFolder() + "settings-" + name + ".png");
    }

    // The game's key and its display subkey, as the registry holds them now.
    static std::map<std::string, std::string> gameKey() { return readKey(kGameKey); }
    static std::map<std::string, std::string> gameDisplayKey() { return readKey(kGameDisplayKey); }

    std::string work_;
    std::string program_;
    std::string record_;
    std::string runApp_;

private:
    static void setClassString(HKEY root, const std::string& path, const std::string& value) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

    HWND helper_ = nullptr;
};

// The dialog units of the launcher's dialog in pixels: the base units that give its client area of
// 159 x 204 units, as the system turns a template's numbers into pixels.
struct DialogUnits {
    int x = 0;
    int y = 0;
    RECT rect(int left, int top, int width, int height) const {
        const int l = MulDiv(left, x, 4), t = MulDiv(top, y, 8);
        return RECT{l, t, l + MulDiv(width, x, 4), t + MulDiv(height, y, 8)};
    }
};

DialogUnits unitsOf(HWND dialog) {
    RECT client = {};
    GetClientRect(dialog, &client);
    DialogUnits units;
    for (int b = 1; b < 64; ++b) {
        if (MulDiv(159, b, 4) == client.right) units.x = b;
        if (MulDiv(204, b, 8) == client.bottom) units.y = b;
    }
    return units;
}

// A control's rectangle in its dialog's client coordinates.
RECT clientRect(HWND control) {
    RECT r = {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(LauncherTest, ShowsItsDialogAndResourcesAndRunsAlone) {
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowTitle(dialog), kLauncherCaption);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_MINIMIZEBOX)}) EXPECT_EQ(style & bit, bit) << bit;
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);

    // The buttons at their places, in dialog units of the 8-point System font.
    const DialogUnits units = unitsOf(dialog);
    ASSERT_GT(units.x, 0) << "no base units give the client area";
    ASSERT_GT(units.y, 0) << "no base units give the client area";
    const struct {
        int id;
        const char* text;
        int x, y, width, height;
    } buttons[] = {
        {kNewGame, "New Game", 0, 120, 79, 15},          {kResumeGame, "Resume Game", 80, 120, 79, 15},
        {kChangeSettings, "Change Settings", 0, 137, 159, 15}, {kHelp, "Help", 0, 154, 159, 15},
        {kAbout, "About...", 80, 171, 79, 15},           {IDOK, "Close", 0, 188, 159, 15},
    };
    RECT client = {};
    GetClientRect(dialog, &client);
    std::vector<RECT> placed;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.text);
        HWND button = GetDlgItem(dialog, b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(lower(windowClass(button)), "button");
        EXPECT_EQ(text(button), b.text);
        const DWORD buttonStyle = static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE));
        EXPECT_TRUE((buttonStyle & kButtonType) == BS_PUSHBUTTON || (buttonStyle & kButtonType) == BS_DEFPUSHBUTTON);
        EXPECT_EQ(buttonStyle & (WS_TABSTOP | WS_VISIBLE), DWORD(WS_TABSTOP | WS_VISIBLE));
        const RECT r = clientRect(button);
        EXPECT_TRUE(r == units.rect(b.x, b.y, b.width, b.height)) << describe(r);
        EXPECT_TRUE(inside(r, client)) << describe(r);
        for (const RECT& other : placed) EXPECT_FALSE(overlap(r, other)) << describe(r) << " and " << describe(other);
        placed.push_back(r);
    }
    // The picture of the game level in the middle of its place above them (160 x 120 units as far
    // as the dialog reaches): at its own 320 x 240 pixels, or scaled evenly as large as the place
    // holds it, whatever the font makes of the units.
    HWND picture = nullptr;
    for (HWND child : children(dialog))
        if (GetDlgCtrlID(child) == 0xFFFF || GetDlgCtrlID(child) == -1) picture = child;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(GetWindowLongA(picture, GWL_STYLE) & SS_TYPEMASK, SS_BITMAP);
    EXPECT_NE(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "the picture shows no bitmap";
    const RECT pictureRect = clientRect(picture);
    RECT place = units.rect(0, 0, 160, 120);
    IntersectRect(&place, &place, &client);
    const std::string where = describe(pictureRect) + " in " + describe(place);
    const long width = pictureRect.right - pictureRect.left, height = pictureRect.bottom - pictureRect.top;
    EXPECT_TRUE(inside(pictureRect, place)) << where;
    EXPECT_LE(std::labs(width * 240 - height * 320), 320) << "not 4:3 within a pixel: " << where;
    EXPECT_TRUE((width == 320 && height == 240) ||
                (width <= 320 && (width == place.right - place.left || height == place.bottom - place.top)))
        << "neither its own size nor as large as its place holds: " << where;
    EXPECT_LE(std::labs((pictureRect.left - place.left) - (place.right - pictureRect.right)), 1) << where;
    EXPECT_LE(std::labs((pictureRect.top - place.top) - (place.bottom - pictureRect.bottom)), 1) << where;
    for (const RECT& r : placed) EXPECT_FALSE(overlap(pictureRect, r)) << describe(r);
    // Level 0: nothing to resume.
    EXPECT_FALSE(enabled(dialog, kResumeGame));
    EXPECT_TRUE(enabled(dialog, kNewGame));
    Picture shot;
    ASSERT_TRUE(captureWindow(dialog, shot));
    makeFolders(outputFolder());
    EXPECT_TRUE(writePng(outputFolder() + "launcher.png", shot));

    // The program's own resources: icon 103 with one 32 x 32 image, the 320 x 240 picture 113, and
    // the start and click sounds as whole wave files (custom type 400).
    HMODULE module = LoadLibraryExA(program_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC iconGroup = FindResourceA(module, MAKEINTRESOURCEA(103), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    ASSERT_NE(iconGroup, nullptr);
    const auto* group = static_cast<const unsigned char*>(LockResource(LoadResource(module, iconGroup)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group[4] | group[5] << 8, 1) << "images in icon 103";
    EXPECT_EQ(group[6], 32);
    EXPECT_EQ(group[7], 32);
    HANDLE bitmap = LoadImageA(module, MAKEINTRESOURCEA(113), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 320);
    EXPECT_EQ(info.bmHeight, 240);
    DeleteObject(bitmap);
    const struct {
        int id;
        DWORD size;
    } sounds[] = {{110, 132192}, {111, 844}};
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.id);
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(s.id), MAKEINTRESOURCEA(400));
        const auto* wave = found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found))) : nullptr;
        EXPECT_NE(wave, nullptr) << "no sound";
        if (!wave) continue;
        EXPECT_EQ(SizeofResource(module, found), s.size);
        if (SizeofResource(module, found) < 16) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave), 4), "RIFF");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave) + 8, 8), "WAVEfmt ");
        const DWORD riffSize = wave[4] | wave[5] << 8 | wave[6] << 16 | static_cast<DWORD>(wave[7]) << 24;
        EXPECT_EQ(riffSize, s.size - 8);
    }
    FreeLibrary(module);

    // One launcher at a time: a second one ends at once with 1 and shows nothing.
    {
        Process second;
        ASSERT_TRUE(second.start("\"" + program_ + "\"", work_));
        EXPECT_EQ(1u, second.waitExit(kExitWaitMs));
        EXPECT_TRUE(launcher.running());
    }

    expectAboutMenu(dialog, kAbout);

    // Help opens the main help page as it stands; the launcher keeps running.
    press(dialog, kHelp);
    const std::vector<Start> help = starts(1);
    ASSERT_EQ(help.size(), 1u) << "Help opened nothing";
    EXPECT_EQ(help[0].commandLine, "\"" + recorderPath() + "\" \"" + work_ + "index.htm\"");

    // Escape ends the launcher; so does Close, in a second run.
    expectEnds(launcher, dialog, true);
    Process again;
    dialog = startLauncher(again);
    ASSERT_NE(dialog, nullptr);
    expectEnds(again, dialog, false);
}

// Resume Game is offered by the level the registry holds whenever the launcher is activated, as
// when the user comes back from a game that stored its level.
TEST_F(LauncherTest, ResumeGameFollowsTheStoredLevelOnEveryActivation) {
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(enabled(dialog, kResumeGame)) << "level 0";
    const struct {
        int level;
        bool offered;
    } cases[] = {{7, true}, {6, false}, {-1, true}, {12, false}, {9, true}, {0, false}};
    for (const auto& c : cases) {
        setRegistryNumber(kGameKey, "level", static_cast<DWORD>(c.level));
        reactivate(dialog);
        EXPECT_EQ(enabled(dialog, kResumeGame), c.offered) << "level " << c.level;
        EXPECT_TRUE(enabled(dialog, kNewGame));
    }
    expectEnds(launcher, dialog, true);
}

// New Game and Resume Game store useLevel and start runApp as it stands in the launcher's folder;
// the launcher keeps no handle of the games it started. Without runApp only useLevel is stored.
TEST_F(LauncherTest, NewAndResumeGameStartTheGameBesideTheLauncher) {
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);

    press(dialog, kNewGame);
    std::vector<Start> games = starts(1);
    ASSERT_EQ(games.size(), 1u) << "New Game started nothing";
    expectGameStart(games[0]);
    EXPECT_EQ(gameKey()["useLevel"], dword(0));
    EXPECT_TRUE(enabled(dialog, kNewGame)) << "New Game stays disabled";

    // The game stored level 9 as it ended; back in the launcher, Resume Game is offered.
    setRegistryNumber(kGameKey, "level", 9);
    reactivate(dialog);
    ASSERT_TRUE(enabled(dialog, kResumeGame));
    press(dialog, kResumeGame);
    games = starts(2);
    ASSERT_EQ(games.size(), 2u) << "Resume Game started nothing";
    expectGameStart(games[1]);
    EXPECT_EQ(gameKey()["useLevel"], dword(1));
    EXPECT_EQ(gameKey()["level"], dword(9));
    EXPECT_TRUE(enabled(dialog, kResumeGame)) << "Resume Game stays disabled";

    // The launcher keeps nothing of the games it started: once they end, they are gone.
    for (const Start& game : games) EXPECT_FALSE(heldAfterItEnded(game.processId)) << "game " << game.processId;

    // An empty runApp: useLevel is stored and nothing starts. (Resume Game with runApp back is the
    // only start that follows.)
    setRegistryString(kGameKey, "runApp", "");
    reactivate(dialog);
    press(dialog, kNewGame);
    for (int i = 0; i < 100 && gameKey()["useLevel"] != dword(0); ++i) pumpFor(20);
    EXPECT_EQ(gameKey()["useLevel"], dword(0));
    setRegistryString(kGameKey, "runApp", runApp_);
    reactivate(dialog);
    ASSERT_TRUE(enabled(dialog, kResumeGame));
    press(dialog, kResumeGame);
    for (int i = 0; i < 100 && gameKey()["useLevel"] != dword(1); ++i) pumpFor(20);
    games = starts(3);
    // Every start so far is recorded once no recorder runs: a start with the empty runApp would
    // have come before the last one.
    pumpUntil([] { return !testsupport::programRuns(recorderPath()); }, kExitWaitMs);
    games = starts(3);
    ASSERT_EQ(games.size(), 3u) << "a start with an empty runApp";
    EXPECT_EQ(gameKey()["useLevel"], dword(1));

    expectEnds(launcher, dialog, false);
}

// The settings dialog: its tabs and pages laid out, a stored mode of 1024 x 768 x 32 shown as the
// last entry, Play Music unchecked and kept over a switch to the Controls tab, OK saving the game's
// key; then the game still starts in the launcher's own folder, not in the screenshot folder that
// the Controls page listed.
TEST_F(LauncherTest, SettingsDialogOkSavesTheGameKey) {
    storeDisplay(1024, 768, 32, 1);
    setRegistryNumber(kGameKey, "joyStick", 2);
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    HWND settings = openSettings(launcher, dialog);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(windowTitle(settings), kSettingsCaption);
    HWND tabs = GetDlgItem(settings, kTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(lower(windowClass(tabs)), "systabcontrol32");
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    const char* const names[] = {"Display", "Sounds", "Controls"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabText(settings, kTabs, i), names[i]);
    RECT tabRect = {};
    GetWindowRect(tabs, &tabRect);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{9, "Help"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    for (const auto& b : buttons) {
        HWND button = GetDlgItem(settings, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(text(button), b.text);
        RECT r = {};
        GetWindowRect(button, &r);
        EXPECT_FALSE(overlap(r, tabRect)) << b.text;
    }

    HWND display = shownPage(settings);
    expectControls(settings, display, kDisplayControls, "display");
    HWND modes = GetDlgItem(display, 1006);
    ASSERT_EQ(SendMessageA(modes, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageA(modes, CB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(text(modes), "1024 x 768  32bit");
    EXPECT_TRUE(enabled(display, 1006));
    EXPECT_TRUE(checked(display, 1007));
    click(display, 1007);
    SendMessageA(modes, CB_SETCURSEL, 3, 0);

    HWND sounds = selectTab(settings, 1);
    expectControls(settings, sounds, kSoundsControls, "sounds");
    EXPECT_TRUE(checked(sounds, 1025));
    EXPECT_TRUE(checked(sounds, 1026));
    click(sounds, 1025);

    // The game's Controls page: the mouse may steer; no joystick answers here.
    HWND controls = selectTab(settings, 2);
    expectControls(settings, controls, kControlsControls, "controls");
    EXPECT_TRUE(enabled(controls, 1100));
    EXPECT_TRUE(enabled(controls, 1102));
    EXPECT_TRUE(checked(controls, 1102));
    EXPECT_FALSE(enabled(controls, 1101));
    EXPECT_FALSE(checked(controls, 1101));
    EXPECT_EQ(lower(text(GetDlgItem(controls, 1104))), lower(shots().substr(0, shots().size() - 1)));
    click(controls, 1103);

    closeSettings(settings, dialog, IDOK);
    const std::map<std::string, std::string> gameValues = {
        {"runApp", sz(runApp_)},  {"help", sz(work_ + "index.htm")}, {"level", dword(0)},  {"useLevel", dword(0)},
        {"playMusic", dword(0)}, {"playEffects", dword(1)},          {"joyStick", dword(2)},
    };
    const std::map<std::string, std::string> displayValues = {
        {"fullScreen", dword(0)}, {"bitsPerPixel", dword(32)}, {"width", dword(640)}, {"height", dword(480)},
        {"useGL", dword(1)},      {"snapshotDir", sz(shots())}, {"flipY", dword(1)},
    };
    EXPECT_EQ(gameKey(), gameValues);
    EXPECT_EQ(gameDisplayKey(), displayValues);
    EXPECT_TRUE(readKey("Software\\Korvane\\Saver").empty()) << "the screen saver's key is never written";

    // The Controls page listed the screenshot folder; the game starts in the launcher's folder.
    press(dialog, kNewGame);
    const std::vector<Start> games = starts(1);
    ASSERT_EQ(games.size(), 1u);
    expectGameStart(games[0]);
    expectEnds(launcher, dialog, true);
}

// Cancel keeps the registry as it was, even after the driver chooser changed the driver (the
// button's caption follows the choice at once, and Cancel takes it back); the dialog shows a stored
// 800 x 600 x 24 as the first mode; its Help opens the game settings page beside the main one, at
// its anchor.
TEST_F(LauncherTest, SettingsDialogCancelKeepsTheRegistry) {
    storeDisplay(800, 600, 24, 0);
    // The Voodoo library counts as installed beside the program.
    ASSERT_TRUE(writeWholeFile(work_ + "3dfxvgl.dll", std::string("not a real library")));
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    const auto gameBefore = gameKey();
    const auto displayBefore = gameDisplayKey();

    HWND settings = openSettings(launcher, dialog);
    ASSERT_NE(settings, nullptr);
    HWND display = shownPage(settings);
    EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(checked(display, 1007));
    chooseVoodooDriver(display, 1005);
    click(display, 1007);
    HWND sounds = selectTab(settings, 1);
    click(sounds, 1026);

    press(settings, 9);
    const std::vector<Start> help = starts(1);
    ASSERT_EQ(help.size(), 1u) << "Help opened nothing";
    EXPECT_EQ(help[0].commandLine, "\"" + recorderPath() + "\" \"" + work_ + "gindex.htm#zbconfig\"");

    closeSettings(settings, dialog, IDCANCEL);
    EXPECT_EQ(gameKey(), gameBefore);
    EXPECT_EQ(gameDisplayKey(), displayBefore);

    // The next settings dialog shows the stored driver and mode again.
    settings = openSettings(launcher, dialog);
    ASSERT_NE(settings, nullptr);
    display = shownPage(settings);
    EXPECT_EQ(text(GetDlgItem(display, 1005)), "3D Configuration - System OpenGL");
    EXPECT_FALSE(checked(display, 1007));
    closeSettings(settings, dialog, IDCANCEL);
    expectEnds(launcher, dialog, true);
}

// On a first run the game's key holds only runApp, as an installer leaves it. An edit in the
// settings dialog that ends without OK (Cancel, Escape or the close box; with the edited page shown
// then or after a switch to another tab) reaches neither the launcher's record nor the registry:
// New Game then stores byte for byte what it stores when no settings dialog was opened.
TEST_F(LauncherTest, EditsEndedWithoutOkAreNeverSaved) {
    // The Voodoo library counts as installed beside the program.
    ASSERT_TRUE(writeWholeFile(work_ + "3dfxvgl.dll", std::string("not a real library")));
    enum class Edit { None, FullScreen, PlayMusic, Driver };
    enum class End { Cancel, Escape, CloseBox };
    const struct {
        const char* name;
        Edit edit;
        int tab;       // the edited page's tab
        int switchTo;  // the tab shown when the dialog ends
        End end;
    } cases[] = {
        {"no settings dialog", Edit::None, 0, 0, End::Cancel},
        {"Full Screen", Edit::FullScreen, 0, 0, End::Cancel},
        {"Full Screen, then Sounds", Edit::FullScreen, 0, 1, End::Escape},
        {"Play Music", Edit::PlayMusic, 1, 1, End::CloseBox},
        {"Play Music, then Controls", Edit::PlayMusic, 1, 2, End::Cancel},
        {"driver", Edit::Driver, 0, 0, End::Escape},
        {"driver, then Sounds", Edit::Driver, 0, 1, End::CloseBox},
    };
    RegDeleteTreeA(HKEY_CURRENT_USER, kGameKey);
    setRegistryString(kGameKey, "runApp", runApp_);
    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    std::map<std::string, StoredValue> firstGame, firstDisplay;
    std::size_t games = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edit != Edit::None) {
            // A first run again: what the last New Game stored goes.
            RegDeleteTreeA(HKEY_CURRENT_USER, kGameKey);
            setRegistryString(kGameKey, "runApp", runApp_);
            HWND settings = openSettings(launcher, dialog);
            ASSERT_NE(settings, nullptr);
            HWND page = c.tab == 0 ? shownPage(settings) : selectTab(settings, c.tab);
            if (c.edit == Edit::FullScreen) click(page, 1007);
            if (c.edit == Edit::PlayMusic) click(page, 1025);
            if (c.edit == Edit::Driver) chooseVoodooDriver(page, 1005);
            if (c.switchTo != c.tab) selectTab(settings, c.switchTo);
            if (c.end == End::Cancel) press(settings, IDCANCEL);
            if (c.end == End::Escape) PostMessageA(settings, WM_KEYDOWN, VK_ESCAPE, 0);
            if (c.end == End::CloseBox) PostMessageA(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
            expectLauncherBack(settings, dialog);
            EXPECT_EQ(gameKey(), (std::map<std::string, std::string>{{"runApp", sz(runApp_)}}));
            EXPECT_TRUE(gameDisplayKey().empty());
        }
        press(dialog, kNewGame);
        ASSERT_EQ(starts(++games).size(), games) << "New Game started nothing";
        if (c.edit == Edit::None) {
            firstGame = readValues(kGameKey);
            firstDisplay = readValues(kGameDisplayKey);
            EXPECT_EQ(firstDisplay.size(), 7u);
        } else {
            EXPECT_EQ(readValues(kGameKey), firstGame);
            EXPECT_EQ(readValues(kGameDisplayKey), firstDisplay);
        }
    }
    expectEnds(launcher, dialog, true);
}

// The real game from the launcher, once: Resume Game over a damaged stored level (-1, which the
// game takes as the first level) starts Zibwing.exe with runApp, in the launcher's folder although
// the settings dialog's Controls page listed the screenshot folder just before, so the game finds
// its sounds there. Escape in the game stores level 0, and the launcher, activated again, offers no
// Resume Game.
TEST_F(LauncherTest, StartsTheRealGameAndSeesTheLevelItStored) {
    const std::string& game = work_;  // the launcher's own folder
    makeFolders(game + "sounds");
    for (const char* file : {"Zibwing.exe", "QMDX.dll", "zibbet_demo.tnt"})
        ASSERT_TRUE(copyFile(binFolder() + file, game + file)) << "no " << file << " in " << binFolder();
    for (const char* sound : {"zibbets.wav", "Bgun.wav", "fail.wav", "winner.wav", "explode.wav"})
        ASSERT_TRUE(copyFile(binFolder() + "sounds\\" + sound, game + "sounds\\" + sound)) << "no sound " << sound;
    setRegistryString(kGameKey, "runApp", "\"" + game + "Zibwing.exe\" \"" + game + "zibbet_demo.tnt\"");
    setRegistryNumber(kGameKey, "level", static_cast<DWORD>(-1));
    storeDisplay(640, 480, 24, 0);
    // The game's audio library writes what it is asked to play here; the launcher hands the
    // variable on to the game.
    const std::string trace = work_ + "qmdx trace.txt";
    SetEnvironmentVariableA("QMDX_TRACE", trace.c_str());

    Process launcher;
    HWND dialog = startLauncher(launcher);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(enabled(dialog, kResumeGame)) << "level -1";
    HWND settings = openSettings(launcher, dialog);
    ASSERT_NE(settings, nullptr);
    selectTab(settings, 2);
    closeSettings(settings, dialog, IDOK);

    press(dialog, kResumeGame);
    HWND window = waitForWindow("Korvane", 0, 60000);
    ASSERT_NE(window, nullptr) << "no game window appeared";
    EXPECT_EQ(windowTitle(window), "Korvane - Go Space Zibbets! - DemoVersion");
    DWORD gameId = 0;
    GetWindowThreadProcessId(window, &gameId);
    Process zibwing;
    ASSERT_TRUE(zibwing.attach(gameId));
    EXPECT_EQ(lower(zibwing.imagePath()), lower(game + "Zibwing.exe"));
    EXPECT_EQ(gameKey()["useLevel"], dword(1));
    // Every sound was found in "sounds\" of the folder the game runs in: the library gave a wave
    // handle for it (0x0 when it cannot open the file).
    int opened = 0, loaded = 0;
    for (int i = 0; i < 600 && opened < 5; ++i) {
        pumpFor(50);
        opened = loaded = 0;
        std::istringstream lines(readWholeFile(trace));
        std::string name, rest, handle;
        while (lines >> name && std::getline(lines, rest)) {
            const std::size_t arrow = rest.find(" -> ");
            if (name != "QMDX_OpenWave" || rest.find(" \"sounds\\") == std::string::npos || arrow == std::string::npos)
                continue;
            std::istringstream(rest.substr(arrow + 4)) >> handle;
            ++opened;
            if (handle != "0x0") ++loaded;
        }
    }
    EXPECT_EQ(loaded, 5) << "the game did not find its sounds beside it:\n" << readWholeFile(trace);

    postKey(window, VK_ESCAPE);
    EXPECT_EQ(zibwing.waitExit(kExitWaitMs), 0u) << "Escape did not end the game";
    EXPECT_EQ(gameKey()["level"], dword(0));
    reactivate(dialog);
    EXPECT_FALSE(enabled(dialog, kResumeGame)) << "level 0 stored by the game";
    expectEnds(launcher, dialog, true);
    SetEnvironmentVariableA("QMDX_TRACE", nullptr);
}

}  // namespace
