/*
 * Moves the steering choice, the up/down swap and the screenshot folder between the settings
 * record and the page's controls. The base class calls onInitDialog once the page is in place and
 * exchange(true) when it is destroyed. The folder does not wait for that: onBrowse writes it into
 * the record at once and then refreshes the display.
 */
#include "pages/ControlsPage.h"

#include <vector>

#include "pages/FileDialogs.h"
#include "pages/PageRules.h"
#include "resources/SharedDialogIds.h"
#include "settings/SaverSettings.h"

const char* const snapshotBrowseTitle = "Screen shots will end up in this folder:";

ControlsPage::ControlsPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_CONTROLS_PAGE, record, programInstance, parentWindow) {}

void ControlsPage::onInitDialog() {
    exchange(false);
    const SteeringRadios radios = steeringRadios(settings->flavour);
    enable(IDC_STEER_MOUSE, radios.mouseEnabled);
    enable(IDC_STEER_JOYSTICK, radios.joystickEnabled);
    // This must follow exchange(false), which may just have checked the joystick. A stored 1 then
    // leaves no steering radio checked, and exchange(true) turns that into 0, the keyboard.
    if (radios.uncheckJoystick) setChecked(IDC_STEER_JOYSTICK, false);
}

void ControlsPage::exchange(bool store) {
    if (store) {
        settings->joyStick = isChecked(IDC_STEER_JOYSTICK) ? 1 : isChecked(IDC_STEER_MOUSE) ? 2 : 0;
        settings->flipY = isChecked(IDC_SWAP_UP_DOWN) ? 1 : 0;
        return;
    }
    setChecked(IDC_STEER_JOYSTICK, settings->joyStick == 1);
    setChecked(IDC_STEER_KEYBOARD, settings->joyStick == 0);
    setChecked(IDC_STEER_MOUSE, settings->joyStick == 2);
    setChecked(IDC_SWAP_UP_DOWN, settings->flipY != 0);
    showSnapshotFolder();
}

void ControlsPage::showSnapshotFolder() {
    // The folder as stored, in case the system cannot list it.
    SetDlgItemTextA(window, IDC_SNAPSHOT_FOLDER, settings->snapshotDir.c_str());
    // DlgDirListA makes the listed folder the current one: a program that later runs in this
    // process (the launcher starts the game) would look for its files there. Put it back.
    char current[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    // DlgDirListA writes into the path it is given, so it gets a copy of the record's string,
    // enlarged to at least MAX_PATH + 1 characters.
    std::vector<char> path(settings->snapshotDir.c_str(),
                           settings->snapshotDir.c_str() + settings->snapshotDir.length() + 1);
    if (path.size() < MAX_PATH + 1) path.resize(MAX_PATH + 1, 0);
    DlgDirListA(window, path.data(), 0, IDC_SNAPSHOT_FOLDER, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY);
    // A length of 0 means the call failed, and one above MAX_PATH is the size it would have
    // needed; in both cases there is no folder to return to.
    if (length > 0 && length <= MAX_PATH) SetCurrentDirectoryA(current);
}

void ControlsPage::onCommand(int controlId, int notification) {
    if (controlId == IDC_SNAPSHOT_BROWSE && notification == BN_CLICKED) onBrowse();
}

void ControlsPage::onBrowse() {
    KitString chosen;
    if (!chooseFolder(window, snapshotBrowseTitle, snapshotBrowseStart(settings->snapshotDir), chosen)) return;
    settings->snapshotDir = snapshotDirFromChoice(chosen);
    showSnapshotFolder();
}
