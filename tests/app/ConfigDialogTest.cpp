// The configuration dialog end to end: Vantrel.scr started in configuration mode, its dialog found
// by caption and worked with window messages as a user's clicks would, the registry read back with
// the registry API, and a screenshot of every page saved for a look at its layout.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "DialogDriver.h"
#include "SaverFixture.h"
#include "tests/fetch/FetchTestUtil.h"

using namespace apptest;

namespace {

const char* const kCaption = "Vantrel v2.20 Configuration - DEMO";
constexpr int kTabs = 1045;

const char* const kSaverKey = "Software\\Korvane\\Saver";
const char* const kDisplayKey = "Software\\Korvane\\Saver\\Display";
const char* const kGameKey = "Software\\Korvane\\ZibwingDemo";

// ---- the pages' controls ----

const std::vector<ControlSpec> kScenesControls = {
    {-1, "Static", "Scene to display:", 0, 0},
    {1009, "Static", "isles", SS_SUNKEN, SS_SUNKEN},
    {1004, "Button", "Browse", kButtonType, BS_PUSHBUTTON},
    {1016, "Button", " Switch to next scene after this           number of minutes -", kButtonType | BS_MULTILINE,
     BS_AUTOCHECKBOX | BS_MULTILINE},
    {1019, "Edit", "1", ES_READONLY, ES_READONLY},
    {1020, "msctls_updown32", nullptr, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP,
     UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP},
    {1046, "Button", "Check Korvane for new 3D scenes...", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kDisplayControls = {
    {1007, "Button", "Use current size and color depth", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1008, "Button", "Switch to mode ", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    // 800 x 600 at the stored 24 bits is no listed mode: the first one is shown.
    {1006, "ComboBox", "640 x 480   16bit", kComboType | CBS_SORT, CBS_DROPDOWNLIST},
    {1022, "Button", "3D Configuration - System OpenGL", kButtonType, BS_PUSHBUTTON},
};
const std::vector<ControlSpec> kSoundsControls = {
    {1014, "Button", "No sounds", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP},
    {1013, "Button", "Play wave file", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1015, "Button", "Launch helper to play file [mp3, midi]", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1017, "Button", "Play Audio CD", kButtonType | WS_GROUP, BS_AUTORADIOBUTTON},
    {1018, "ComboBox", nullptr, kComboType | CBS_SORT, CBS_DROPDOWNLIST | CBS_SORT},
    {1011, "Static", "", SS_SUNKEN, SS_SUNKEN},
    {1005, "Button", "Browse", kButtonType, BS_PUSHBUTTON},
};

std::string outputFolder() { return APP_TEST_OUTPUT_DIR; }

std::string okReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The items of a list box in another process (the system carries the text of LB_GETTEXT across, in
// the wide form that every list box answers in).
std::vector<std::string> listItems(HWND list) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) break;
        std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&wide[0]));
        std::string item;
        for (std::size_t c = 0; c < static_cast<std::size_t>(length); ++c)
            item += static_cast<char>(wide[c] < 128 ? wide[c] : '?');
        items.push_back(item);
    }
    return items;
}

// Waits until the list box holds the expected items; returns the last items seen.
std::vector<std::string> waitForItems(HWND list, const std::vector<std::string>& expected, int ms = 20000) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    std::vector<std::string> seen = listItems(list);
    while (seen != expected && GetTickCount64() < end) {
        pumpFor(50);
        seen = listItems(list);
    }
    return seen;
}

class ConfigDialogTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        setup_.scene = "C:\\worlds\\isles.tnt";
        setup_.switchMode = 0;
        setup_.autoSwitch = 0;
        RegDeleteTreeA(HKEY_CURRENT_USER, kGameKey);
    }

    // Starts the program with the arguments and waits for its dialog (null with a failure when
    // none appears).
    HWND startDialog(Process& process, const std::string& arguments) {
        if (!startSaver(process, arguments)) {
            ADD_FAILURE() << "the saver did not start";
            return nullptr;
        }
        HWND dialog = waitForDialog(process.id(), kCaption, kWindowWaitMs);
        if (!dialog) ADD_FAILURE() << "no dialog captioned \"" << kCaption << "\" appeared";
        return dialog;
    }

    // The page of tab index, shown by a click on the tab.
    static HWND selectTab(HWND dialog, int index) { return apptest::selectTab(dialog, kTabs, index); }
    static std::string tabText(HWND dialog, int index) { return apptest::tabText(dialog, kTabs, index); }

    // OK or Cancel, then the program ends with 0.
    void close(Process& process, HWND dialog, int button) {
        press(dialog, button);
        EXPECT_EQ(0u, process.waitExit(kExitWaitMs)) << "the dialog did not end the program";
    }

    // The saver's scene in a folder of its own (holding isles.tnt) and the scripted server as its
    // update server; the dialog started and its Scenes page's button pressed. The new-scenes dialog,
    // or null with a failure.
    HWND openNewScenes(Process& saver, HWND& dialog, const std::string& scenes, const fetchtest::ScriptedServer& server) {
        makeFolders(scenes);
        EXPECT_TRUE(copyFile(binFolder() + "isles.tnt", scenes + "isles.tnt"));
        setup_.scene = scenes + "isles.tnt";
        setup_.updateServer = server.address();
        dialog = startDialog(saver, "/c");
        if (!dialog) return nullptr;
        press(shownPage(dialog), 1046);
        HWND newScenes = waitForDialog(saver.id(), "New 3D Content from 127.0.0.1...!", kWindowWaitMs);
        if (!newScenes) ADD_FAILURE() << "button 1046 opened no new-scenes dialog";
        return newScenes;
    }

    // The update server offers one scene, "Slow", whose server stalls after 20000 of its 100000 bytes.
    static void offerSlowScene(fetchtest::ScriptedServer& server) {
        server.script(
            {{"/updates/saver2/KorvaList.txt", {okReply("Korvane new scenes\r\nSlow.tnt\t\tA slow scene\r\n")}},
             {"/updates/saver2/Slow.tnt",
              {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 's')},
              true}});
    }
    // The new-scenes dialog offering "Slow", or null with a failure.
    HWND openSlowScene(Process& saver, HWND& dialog, const std::string& scenes, const fetchtest::ScriptedServer& server) {
        HWND newScenes = openNewScenes(saver, dialog, scenes, server);
        if (newScenes && waitForItems(GetDlgItem(newScenes, 1040), {"Slow\t\tA slow scene"}) !=
                             std::vector<std::string>{"Slow\t\tA slow scene"}) {
            ADD_FAILURE() << "the dialog does not offer the slow scene";
            return nullptr;
        }
        return newScenes;
    }
    // "Get Scene!" on "Slow", until the download has written part of it; false when it wrote nothing.
    static bool getSlowScene(HWND newScenes, const std::string& scenes) {
        press(newScenes, 1043);
        const auto writing = [&] { return fetchtest::filesIn(scenes).size() > 1; };
        for (int i = 0; i < 400 && !writing(); ++i) pumpFor(50);
        return writing();
    }

    // The page's controls and layout, and a screenshot of the dialog.
    static void expectControls(HWND dialog, HWND page, const std::vector<ControlSpec>& specs, const char* name) {
        apptest::expectControls(dialog, kTabs, page, specs, name, outputFolder() + "config-" + name + ".png");
    }
};

TEST_F(ConfigDialogTest, ShowsItsTabsPagesAndControlsLaidOut) {
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowTitle(dialog), kCaption);
    HWND tabs = GetDlgItem(dialog, kTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(lower(windowClass(tabs)), "systabcontrol32");
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    const char* const names[] = {"Scenes", "Display", "Sounds", "Controls"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabText(dialog, i), names[i]);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{1024, "About..."}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {9, "Help"}};
    RECT tabRect = {};
    GetWindowRect(tabs, &tabRect);
    for (const auto& b : buttons) {
        HWND button = GetDlgItem(dialog, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(text(button), b.text);
        RECT r = {};
        GetWindowRect(button, &r);
        EXPECT_FALSE(overlap(r, tabRect)) << b.text;
    }
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & kButtonType, BS_DEFPUSHBUTTON);
    // The dialog's small icon is the program's icon 140. (Another process cannot ask a window for
    // its icon under Wine, so the program's resource is checked.)
    HMODULE module = LoadLibraryExA(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(140), IMAGE_ICON, 16, 16, 0);
    EXPECT_NE(icon, nullptr) << "no icon 140 with a small image";
    if (icon) DestroyIcon(static_cast<HICON>(icon));
    FreeLibrary(module);

    // The Scenes page is shown first; each tab then shows its own page.
    expectControls(dialog, shownPage(dialog), kScenesControls, "scenes");
    expectControls(dialog, selectTab(dialog, 1), kDisplayControls, "display");
    expectControls(dialog, selectTab(dialog, 2), kSoundsControls, "sounds");
    HWND controls = selectTab(dialog, 3);
    expectControls(dialog, controls, kControlsControls, "controls");
    // The screen saver steers by keyboard only.
    EXPECT_TRUE(enabled(controls, 1100));
    EXPECT_FALSE(enabled(controls, 1102));
    EXPECT_FALSE(enabled(controls, 1101));
    EXPECT_EQ(lower(text(GetDlgItem(controls, 1104))), lower(shots().substr(0, shots().size() - 1)));

    expectAboutMenu(dialog, 1024);

    close(saver, dialog, IDCANCEL);
}

// No argument: no owner. "/c": the foreground window. "/c N" and "/c:N": window N (0, or a number
// that names no window, as a stale handle would: none).
TEST_F(ConfigDialogTest, OwnerComesFromTheCommandLine) {
    ASSERT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(12345))));
    HWND mine = CreateWindowExA(0, "STATIC", "settings of the system", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(mine, nullptr);
    const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(mine));
    SetForegroundWindow(mine);
    pumpUntil([&] { return GetForegroundWindow() == mine; }, 5000);
    const HWND foreground = GetForegroundWindow();
    EXPECT_EQ(foreground, mine) << "the test's window is not in the foreground: \"/c\" cannot be told from no argument";
    struct Case {
        std::string arguments;
        HWND owner;
    } cases[] = {
        {"", nullptr},
        {"/c " + handle, mine},
        {"/c:" + handle, mine},
        {"-C   " + handle, mine},
        {"-C:0", nullptr},
        {"/c 12345", nullptr},
        {"/c", foreground},
    };
    for (const Case& c : cases) {
        Process saver;
        HWND dialog = startDialog(saver, c.arguments);
        ASSERT_NE(dialog, nullptr) << c.arguments;
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), c.owner) << "\"" << c.arguments << "\"";
        close(saver, dialog, IDCANCEL);
    }
    DestroyWindow(mine);
}

// The same edits on every page, then Cancel or OK.
TEST_F(ConfigDialogTest, OkSavesExactlyTheRecordAndCancelSavesNothing) {
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        Process saver;
        HWND dialog = startDialog(saver, "/c");
        ASSERT_NE(dialog, nullptr);
        const auto saverBefore = readKey(kSaverKey);
        const auto displayBefore = readKey(kDisplayKey);

        HWND scenes = shownPage(dialog);
        click(scenes, 1016);
        SendMessageA(GetDlgItem(scenes, 1019), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("42"));

        HWND display = selectTab(dialog, 1);
        EXPECT_TRUE(checked(display, 1007));
        EXPECT_FALSE(enabled(display, 1006));
        click(display, 1008);
        EXPECT_FALSE(checked(display, 1007));
        EXPECT_TRUE(enabled(display, 1006));
        SendMessageA(GetDlgItem(display, 1006), CB_SETCURSEL, 4, 0);

        HWND sounds = selectTab(dialog, 2);
        EXPECT_FALSE(enabled(sounds, 1005));
        click(sounds, 1015);
        EXPECT_TRUE(enabled(sounds, 1005));
        EXPECT_TRUE(enabled(sounds, 1011));

        // Back on the Display page the chosen mode is still chosen.
        display = selectTab(dialog, 1);
        EXPECT_TRUE(checked(display, 1008));
        EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(text(GetDlgItem(display, 1006)), "800 x 600   32bit");

        HWND controls = selectTab(dialog, 3);
        click(controls, 1103);

        close(saver, dialog, button);
        if (button == IDCANCEL) {
            EXPECT_EQ(readKey(kSaverKey), saverBefore);
            EXPECT_EQ(readKey(kDisplayKey), displayBefore);
        } else {
            const std::map<std::string, std::string> saverKey = {
                {"scene", sz("C:\\worlds\\isles.tnt")},
                {"waveFile", sz("")},
                {"help", sz("")},
                {"cdrom", sz("")},
                {"switch", dword(1)},
                {"playWave", dword(2)},
                {"autoSwitchScenes", dword(1)},
                {"switchScenesMinutes", dword(42)},
            };
            const std::map<std::string, std::string> displayKey = {
                {"fullScreen", dword(0)}, {"bitsPerPixel", dword(32)}, {"width", dword(800)}, {"height", dword(600)},
                {"useGL", dword(1)},      {"snapshotDir", sz(shots())}, {"flipY", dword(1)},
            };
            EXPECT_EQ(readKey(kSaverKey), saverKey);
            EXPECT_EQ(readKey(kDisplayKey), displayKey);
        }
        EXPECT_TRUE(readKey(kGameKey).empty()) << "the game's key is never written";
    }
}

// Stored values the pages cannot show as they are, the spin control's range, and the sound
// choices' rules.
TEST_F(ConfigDialogTest, PagesShowAndStoreOddStoredValues) {
    setup_.switchMode = 1;
    setup_.width = 1280;
    setup_.height = 1024;
    setup_.bitsPerPixel = 16;
    setup_.switchMinutes = static_cast<std::uint32_t>(-5);
    setup_.playWave = 2;
    setup_.waveFile = "C:\\music\\song.mp3";
    writeSettings(setup_);
    setRegistryString(kSaverKey, "cdrom", "E:");
    Process saver;
    ASSERT_TRUE(saver.start("\"" + program() + "\" /c", work()));
    HWND dialog = waitForDialog(saver.id(), kCaption, kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);

    // Minutes: a stored -5, which the spin control cannot offer, shows as the default 1; the spin
    // control offers 1 to 100 and wraps at both ends.
    HWND scenes = shownPage(dialog);
    HWND minutes = GetDlgItem(scenes, 1019);
    EXPECT_EQ(text(minutes), "1");
    const LRESULT range = SendMessageA(GetDlgItem(scenes, 1020), UDM_GETRANGE, 0, 0);
    EXPECT_EQ(LOWORD(range), 100);  // maximum
    EXPECT_EQ(HIWORD(range), 1);    // minimum
    SendMessageA(minutes, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("100"));
    PostMessageA(minutes, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(waitForText(minutes, "1"), "1");
    PostMessageA(minutes, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(waitForText(minutes, "100"), "100");

    // 1280 x 1024 x 16 shows as the first mode.
    HWND display = selectTab(dialog, 1);
    EXPECT_TRUE(checked(display, 1008));
    EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(text(GetDlgItem(display, 1006)), "640 x 480   16bit");
    EXPECT_EQ(SendMessageA(GetDlgItem(display, 1006), CB_GETCOUNT, 0, 0), 6);

    // The helper plays the MP3; "Play wave file" drops it; the CD has no drive to offer here.
    HWND sounds = selectTab(dialog, 2);
    EXPECT_TRUE(checked(sounds, 1015));
    EXPECT_EQ(text(GetDlgItem(sounds, 1011)), "song.mp3");
    EXPECT_TRUE(enabled(sounds, 1011));
    EXPECT_FALSE(enabled(sounds, 1018));
    click(sounds, 1013);
    EXPECT_EQ(text(GetDlgItem(sounds, 1011)), "");
    EXPECT_TRUE(enabled(sounds, 1005));
    click(sounds, 1017);
    EXPECT_EQ(SendMessageA(GetDlgItem(sounds, 1018), CB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(enabled(sounds, 1018));
    EXPECT_FALSE(enabled(sounds, 1005));
    EXPECT_FALSE(enabled(sounds, 1011));

    close(saver, dialog, IDOK);
    const auto saverKey = readKey(kSaverKey);
    const auto displayKey = readKey(kDisplayKey);
    EXPECT_EQ(saverKey.at("switchScenesMinutes"), dword(100));
    EXPECT_EQ(saverKey.at("waveFile"), sz(""));
    EXPECT_EQ(saverKey.at("playWave"), dword(3));
    EXPECT_EQ(saverKey.at("cdrom"), sz("E:")) << "no drive chosen: the stored one stays";
    EXPECT_EQ(displayKey.at("width"), dword(640));
    EXPECT_EQ(displayKey.at("height"), dword(480));
    EXPECT_EQ(displayKey.at("bitsPerPixel"), dword(16));
}

TEST_F(ConfigDialogTest, DriverChoiceRenamesTheDriverButtonAndOkSavesIt) {
    // The Voodoo library counts as installed beside the program.
    ASSERT_TRUE(writeWholeFile(work() + "3dfxvgl.dll", std::string("not a real library")));
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    chooseVoodooDriver(selectTab(dialog, 1), 1022);

    close(saver, dialog, IDOK);
    EXPECT_EQ(readKey(kDisplayKey).at("useGL"), dword(2));
}

// The Controls page lists the snapshot folder and leaves the program's current folder where it was.
// Browse on the Scenes page then opens the open-file dialog (the system refuses a record of the
// wrong size) and takes the scene chosen there.
TEST_F(ConfigDialogTest, ControlsPageKeepsTheCurrentFolderAndBrowseChoosesAScene) {
    setup_.scene = "";
    ASSERT_TRUE(copyFile(binFolder() + "isles.tnt", work() + "picked.tnt"));
    Process saver;
    HWND dialog = startDialog(saver, "/c");
    ASSERT_NE(dialog, nullptr);
    const std::string started = currentFolderOf(saver.handle());
    EXPECT_EQ(lower(started), lower(work())) << "the program's current folder cannot be read";
    HWND controls = selectTab(dialog, 3);
    EXPECT_EQ(lower(text(GetDlgItem(controls, 1104))), lower(shots().substr(0, shots().size() - 1)));
    EXPECT_EQ(currentFolderOf(saver.handle()), started);

    HWND scenes = selectTab(dialog, 0);
    EXPECT_EQ(text(GetDlgItem(scenes, 1009)), "");
    press(scenes, 1004);
    HWND chooser = waitForDialog(saver.id(), "Choose your World...", kWindowWaitMs);
    ASSERT_NE(chooser, nullptr) << "no open-file dialog";
    HWND name = GetDlgItem(chooser, 0x480);  // the file name field
    if (!name) name = GetDlgItem(chooser, 0x47C);
    ASSERT_NE(name, nullptr);
    const std::string picked = work() + "picked.tnt";
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(picked.c_str()));
    press(chooser, IDOK);
    EXPECT_EQ(waitForText(GetDlgItem(scenes, 1009), "picked"), "picked");

    close(saver, dialog, IDOK);
    EXPECT_EQ(lower(readKey(kSaverKey).at("scene")), lower(sz(picked)));
}

// The client area of a window's picture. Without a window manager on the display the frame of a
// dialog is not drawn, and the strip of its caption shows whatever lies behind it.
Picture clientPart(HWND window, const Picture& picture) {
    RECT frame = {};
    RECT client = {};
    POINT origin = {0, 0};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    const int left = std::max(0, static_cast<int>(origin.x - frame.left));
    const int top = std::max(0, static_cast<int>(origin.y - frame.top));
    Picture part;
    part.width = std::min(static_cast<int>(client.right), picture.width - left);
    part.height = std::min(static_cast<int>(client.bottom), picture.height - top);
    if (part.width <= 0 || part.height <= 0) return picture;
    for (int y = 0; y < part.height; ++y) {
        const auto row = picture.rgb.begin() + (static_cast<std::ptrdiff_t>(top + y) * picture.width + left) * 3;
        part.rgb.insert(part.rgb.end(), row, row + part.width * 3);
    }
    return part;
}

// The Scenes page's button asks the update server (a scripted server of the test) for new scenes:
// the dialog offers what the server lists minus the installed scenes, "Get Scene!" downloads and
// unpacks the chosen one into the scenes' folder and the list shrinks; the saver then shows the new
// scene from that folder.
TEST_F(ConfigDialogTest, NewScenesButtonOffersAndFetchesScenesTheSaverThenShows) {
    fetchtest::ScriptedServer server;
    ASSERT_TRUE(server.available()) << "run under script_server.py";
    const std::string scenes = work() + "scenes\\";
    const std::string desert = readWholeFile(binFolder() + "mesa.tnt");
    ASSERT_FALSE(desert.empty());
    const std::string packed = fetchtest::gzipBytes(desert);
    const std::string offered = "Korvane new scenes\r\nisles.tnt\t\tThe islands\r\nDesert.tnt.gz\t\tThe red desert\r\n"
                                "Forest.tnt\t\tPine ridge\r\n";
    server.script({{"/updates/saver2/KorvaList.txt", {okReply(offered)}},
                   {"/updates/saver2/Desert.tnt.gz", {okReply(packed)}}});
    server.takeRequests();

    Process saver;
    HWND dialog = nullptr;
    HWND newScenes = openNewScenes(saver, dialog, scenes, server);
    ASSERT_NE(newScenes, nullptr);
    HWND list = GetDlgItem(newScenes, 1040);
    EXPECT_EQ(waitForItems(list, {"Desert\t\tThe red desert", "Forest\t\tPine ridge"}),
              (std::vector<std::string>{"Desert\t\tThe red desert", "Forest\t\tPine ridge"}));
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    Picture picture;
    ASSERT_TRUE(captureWindow(newScenes, picture));
    makeFolders(outputFolder());
    EXPECT_TRUE(writePng(outputFolder() + "new-scenes.png", clientPart(newScenes, picture)));

    press(newScenes, 1043);  // Get Scene! on the first line
    EXPECT_EQ(waitForItems(list, {"Forest\t\tPine ridge"}), std::vector<std::string>{"Forest\t\tPine ridge"});
    std::vector<std::string> targets;
    for (const fetchtest::Request& r : server.takeRequests()) targets.push_back(r.bytes.substr(0, r.bytes.find("\r\n")));
    EXPECT_EQ(targets, (std::vector<std::string>{"GET /updates/saver2/KorvaList.txt HTTP/1.0",
                                                 "GET /updates/saver2/Desert.tnt.gz HTTP/1.0"}));
    EXPECT_EQ(fetchtest::filesIn(scenes), (std::set<std::string>{"isles.tnt", "Desert.tnt"}));
    const std::string fetched = readWholeFile(scenes + "Desert.tnt");
    EXPECT_TRUE(fetched == desert) << fetched.size() << " bytes fetched, " << desert.size() << " served";

    press(newScenes, IDOK);  // Close
    for (int i = 0; i < 200 && IsWindow(newScenes); ++i) pumpFor(20);
    EXPECT_FALSE(IsWindow(newScenes));
    close(saver, dialog, IDCANCEL);

    // The saver finds the new scene beside the installed one and shows it: the red desert.
    setup_.scene = scenes + "Desert.tnt";
    Process shown;
    HWND window = startSaverWindow(shown);
    ASSERT_NE(window, nullptr);
    const Picture frame = worldShown(window, "desert.jpg");
    expectShowsAWorld(frame, "the fetched world");
    EXPECT_LT(coolShare(frame), 0.05) << "the saver does not show the fetched desert world";
    expectEscapeEnds(shown, window);
}

// The program ending while a scene downloads (here its message loop told to quit, which unwinds
// every dialog) stops the download and ends only once the worker has deleted what it had written.
TEST_F(ConfigDialogTest, TheProgramEndingDuringADownloadLeavesNoFileBehind) {
    fetchtest::ScriptedServer server;
    ASSERT_TRUE(server.available()) << "run under script_server.py";
    const std::string scenes = work() + "scenes\\";
    offerSlowScene(server);

    Process saver;
    HWND dialog = nullptr;
    HWND newScenes = openSlowScene(saver, dialog, scenes, server);
    ASSERT_NE(newScenes, nullptr);
    ASSERT_TRUE(getSlowScene(newScenes, scenes)) << "the download wrote nothing";

    PostThreadMessageA(GetWindowThreadProcessId(newScenes, nullptr), WM_QUIT, 0, 0);
    EXPECT_NE(saver.waitExit(kExitWaitMs), STILL_ACTIVE) << "the program did not end";
    EXPECT_EQ(fetchtest::filesIn(scenes), std::set<std::string>{"isles.tnt"});
}

// A download cancelled while its server stalls in the body: the new-scenes dialog answers at once,
// and the program ends in its usual time (a run that fetched nothing is the measure) with no file of
// the download left.
TEST_F(ConfigDialogTest, TheProgramEndsInItsUsualTimeAfterACancelledStalledDownload) {
    fetchtest::ScriptedServer server;
    ASSERT_TRUE(server.available()) << "run under script_server.py";
    const std::string scenes = work() + "scenes\\";
    offerSlowScene(server);
    DWORD endMs[2] = {0, 0};  // without a download, after the cancelled one
    for (int row = 0; row < 2; ++row) {
        const bool download = row == 1;
        SCOPED_TRACE(download ? "after a cancelled stalled download" : "without a download");
        Process saver;
        HWND dialog = nullptr;
        HWND newScenes = openSlowScene(saver, dialog, scenes, server);
        ASSERT_NE(newScenes, nullptr);
        if (download) {
            ASSERT_TRUE(getSlowScene(newScenes, scenes)) << "the download wrote nothing";
            HWND progress = waitForDialog(saver.id(), "Retrieving Scene from 127.0.0.1...", kWindowWaitMs);
            ASSERT_NE(progress, nullptr);
            const DWORD cancelledAt = GetTickCount();
            press(progress, IDCANCEL);
            // Hiding a window costs Wine about 2 s here (no window manager); then the new-scenes dialog
            // answers again.
            DWORD_PTR answer = 0;
            for (int i = 0; i < 1000 && (IsWindow(progress) || !SendMessageTimeoutA(newScenes, WM_NULL, 0, 0,
                                                                                     SMTO_NORMAL, 20, &answer));
                 ++i)
                pumpFor(10);
            const DWORD answeredMs = GetTickCount() - cancelledAt;
            std::printf("[ figures  ] the new-scenes dialog answered %lu ms after Cancel\n",
                        static_cast<unsigned long>(answeredMs));
            EXPECT_LT(answeredMs, 4000u);
        }
        press(newScenes, IDOK);
        for (int i = 0; i < 1000 && IsWindow(newScenes); ++i) pumpFor(10);
        ASSERT_FALSE(IsWindow(newScenes));
        const DWORD closedAt = GetTickCount();
        press(dialog, IDCANCEL);
        EXPECT_EQ(0u, saver.waitExit(kExitWaitMs)) << "the dialog did not end the program";
        endMs[row] = GetTickCount() - closedAt;
        EXPECT_EQ(fetchtest::filesIn(scenes), std::set<std::string>{"isles.tnt"});
    }
    std::printf("[ figures  ] the program ended %lu ms after Cancel without a download, %lu ms after a cancelled "
                "stalled one\n",
                static_cast<unsigned long>(endMs[0]), static_cast<unsigned long>(endMs[1]));
    EXPECT_LT(endMs[1], endMs[0] + 1500) << "the cancelled download kept the program from ending";
}

}  // namespace
