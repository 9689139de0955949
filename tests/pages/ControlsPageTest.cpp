// The Controls page as both programs show it, hosted by a window of the test: the page machinery
// (the object in the page's user data, the page at its position, the record loaded on creation and
// stored as the page goes), the steering radios of both flavours with and without a joystick, and
// the screenshot folder shown without moving the process's current folder.
#include "tests/support/WineTestUtil.h"

#include "pages/ControlsPage.h"
#include "pages/JoystickProbe.h"
#include "platform/seams/Seam.h"
#include "resources/SharedDialogIds.h"
#include "settings/SaverSettings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

class FakeJoystick : public JoystickProbe {
public:
    unsigned devices = 0;
    bool answers = false;
    unsigned deviceCount() override { return devices; }
    bool firstJoystickAnswers() override { return answers; }
};

// A top-level window of the test that the page is a child of.
class Host {
public:
    Host() {
        window = CreateWindowExA(0, "STATIC", "page host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 260, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~Host() { DestroyWindow(window); }
    HWND window = nullptr;
};

std::string currentFolder() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}

std::string itemText(HWND page, int id) {
    char text[MAX_PATH] = {};
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
bool enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

TEST(ControlsPage, PageSitsAtItsPositionLoadsTheRecordAndStoresItAsItGoes) {
    Host host;
    ASSERT_NE(host.window, nullptr);
    SaverSettings settings(1);
    settings.joyStick = 0;
    settings.flipY = 1;
    ControlsPage page(&settings, nullptr, host.window);
    page.x = 13;
    page.y = 17;
    HWND window = page.create();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(page.window, window);
    EXPECT_EQ(GetParent(window), host.window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&page));
    EXPECT_TRUE(IsWindowVisible(window));
    RECT r = {};
    GetWindowRect(window, &r);
    POINT topLeft = {r.left, r.top};
    ScreenToClient(host.window, &topLeft);
    EXPECT_EQ(topLeft.x, 13);
    EXPECT_EQ(topLeft.y, 17);
    EXPECT_TRUE(checked(window, IDC_STEER_KEYBOARD));
    EXPECT_TRUE(checked(window, IDC_SWAP_UP_DOWN));

    // Edits reach the record when the page is destroyed, not before.
    CheckDlgButton(window, IDC_SWAP_UP_DOWN, BST_UNCHECKED);
    EXPECT_EQ(settings.flipY, 1);
    const HGLOBAL loadedTemplate = reinterpret_cast<HGLOBAL>(const_cast<DLGTEMPLATE*>(page.dialogTemplate));
    DestroyWindow(window);
    EXPECT_EQ(settings.flipY, 0);
    EXPECT_EQ(settings.joyStick, 0);
    EXPECT_EQ(page.window, nullptr);

    // A second page window of the same object reuses the template and loads the edited record.
    HWND again = page.create();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reinterpret_cast<HGLOBAL>(const_cast<DLGTEMPLATE*>(page.dialogTemplate)), loadedTemplate);
    EXPECT_FALSE(checked(again, IDC_SWAP_UP_DOWN));
    DestroyWindow(again);
}

// The screen saver never steers by mouse or joystick; the game by mouse, and by joystick only when
// one answers, else its radio is unchecked too.
TEST(ControlsPage, SteeringRadiosOfBothFlavours) {
    struct Case {
        int flavour;
        int joyStick;
        unsigned devices;
        bool answers;
        bool mouseEnabled, joystickEnabled, joystickChecked;
        int stored;  // joyStick after the page is destroyed untouched
    } cases[] = {
        {1, 0, 2, true, false, false, false, 0},
        {1, 1, 2, true, false, false, true, 1},   // a stored choice stays as it is
        {0, 1, 2, true, true, true, true, 1},     // the game with a joystick
        {0, 1, 2, false, true, false, false, 0},  // none answering: unchecked, stored as keyboard
        {0, 1, 0, true, true, false, false, 0},
        {0, 2, 0, false, true, false, false, 2},  // the mouse stays
    };
    Host host;
    for (const Case& c : cases) {
        FakeJoystick joystick;
        joystick.devices = c.devices;
        joystick.answers = c.answers;
        SeamOverride<JoystickProbe> probe(joystick);
        SaverSettings settings(c.flavour);
        settings.joyStick = c.joyStick;
        ControlsPage page(&settings, nullptr, host.window);
        HWND window = page.create();
        ASSERT_NE(window, nullptr);
        const std::string label = "flavour " + std::to_string(c.flavour) + ", joyStick " + std::to_string(c.joyStick) +
                                  ", " + std::to_string(c.devices) + (c.answers ? " answering" : " silent");
        EXPECT_TRUE(enabled(window, IDC_STEER_KEYBOARD)) << label;
        EXPECT_EQ(enabled(window, IDC_STEER_MOUSE), c.mouseEnabled) << label;
        EXPECT_EQ(enabled(window, IDC_STEER_JOYSTICK), c.joystickEnabled) << label;
        EXPECT_EQ(checked(window, IDC_STEER_JOYSTICK), c.joystickChecked) << label;
        DestroyWindow(window);
        EXPECT_EQ(settings.joyStick, c.stored) << label;
    }
}

TEST(ControlsPage, ShowsTheSnapshotFolderAndKeepsTheCurrentFolder) {
    Host host;
    wintest::TempFolder shots("vantrel shots");
    wintest::TempFolder start("vantrel start");
    const std::string before = currentFolder();
    ASSERT_TRUE(SetCurrentDirectoryA(start.path().c_str()));
    const std::string startFolder = currentFolder();

    struct Case {
        std::string snapshotDir;
        std::string shown;  // lower case
    } cases[] = {
        {shots.path(), shots.path().substr(0, shots.path().size() - 1)},
        {shots.path().substr(0, shots.path().size() - 1), shots.path().substr(0, shots.path().size() - 1)},
        {"C:\\no such folder\\", "c:\\no such folder\\"},  // shown as stored
    };
    for (const Case& c : cases) {
        SaverSettings settings(0);
        settings.snapshotDir = c.snapshotDir.c_str();
        ControlsPage page(&settings, nullptr, host.window);
        HWND window = page.create();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(lower(itemText(window, IDC_SNAPSHOT_FOLDER)), lower(c.shown)) << c.snapshotDir;
        EXPECT_EQ(currentFolder(), startFolder) << c.snapshotDir;
        DestroyWindow(window);
        EXPECT_EQ(settings.snapshotDir.str(), c.snapshotDir) << "the page never changes the folder by itself";
    }
    SetCurrentDirectoryA(before.c_str());
}

}  // namespace
