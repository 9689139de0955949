/*
 * Edits the scene and its automatic switching. The check box and the minutes wait in their
 * controls until exchange(true), but a scene picked with Browse goes into the settings at once and
 * on to the director. The dialog around the page therefore has to hand the director the old record
 * again when the edits are dropped.
 */
#include "saver/config/ScenesPage.h"

#include <commctrl.h>

#include "engine/director/SceneDirector.h"
#include "pages/FileDialogs.h"
#include "pages/PageRules.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/config/NewScenesButton.h"
#include "settings/SaverSettings.h"

ScenesPage::ScenesPage(SettingsRecord* record, SceneDirector* sceneDirector, HINSTANCE programInstance,
                       HWND parentWindow)
    : DialogPage(IDD_SCENES_PAGE, record, programInstance, parentWindow), director(sceneDirector) {}

void ScenesPage::onInitDialog() {
    SendDlgItemMessageA(window, IDC_MINUTES_SPIN, UDM_SETRANGE32, minSwitchMinutes, maxSwitchMinutes);
    exchange(false);
}

void ScenesPage::exchange(bool store) {
    if (store) {
        settings->autoSwitchScenes = isChecked(IDC_AUTO_SWITCH) ? 1 : 0;
        // GetDlgItemInt clears the flag for an empty field, other text or a number too large, and
        // 0 minutes is then stored: "15" gives 15, "abc" gives 0.
        BOOL number = FALSE;
        const UINT minutes = GetDlgItemInt(window, IDC_SWITCH_MINUTES, &number, FALSE);
        settings->switchScenesMinutes = number ? static_cast<std::int32_t>(minutes) : 0;
        return;
    }
    setChecked(IDC_AUTO_SWITCH, settings->autoSwitchScenes != 0);
    SetDlgItemInt(window, IDC_SWITCH_MINUTES, static_cast<UINT>(settings->switchScenesMinutes), FALSE);
    SetDlgItemTextA(window, IDC_SCENE_NAME, sceneNameShown(settings->scene).c_str());
}

void ScenesPage::onCommand(int controlId, int notification) {
    if (notification != BN_CLICKED) return;
    if (controlId == IDC_SCENE_BROWSE) onBrowse();
    if (controlId == IDC_NEW_SCENES) onNewScenes();
}

void ScenesPage::onBrowse() {
    KitString path;
    KitString title;
    // A cancelled file dialog leaves the setting, the name shown and the director as they were.
    if (!chooseFile(window, sceneOpenRequest(settings->scene), path, title)) return;
    settings->scene = path;
    SetDlgItemTextA(window, IDC_SCENE_NAME, withoutExtension(title).c_str());
    if (director) director->applySettings(*settings);
}

void ScenesPage::onNewScenes() {
    // Without a director the button does nothing, as the dialog needs a reference to one.
    if (director) openNewScenesDialog(*director, helpFolderOf(settings->help), instance, window);
}
