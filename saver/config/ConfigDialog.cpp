/*
 * Runs the settings dialog and decides what becomes of the edits. run() opens an edit over the
 * record, and the pages, which all hold the same copy from edit.edited(), change only that copy.
 * dialogProc finds the object again for each message and passes OK on to onOk(), which keeps the
 * copy. Once the dialog has closed, edit.end() tells run() whether that happened.
 */
#include "saver/config/ConfigDialog.h"

#include "desktop/Launchers.h"
#include "engine/director/SceneDirector.h"
#include "pages/DialogObject.h"
#include "resources/saver/SaverDialogIds.h"
#include "settings/SaverSettings.h"

// The pages take the address of the copy inside edit, so edit must stay declared ahead of them in
// the class.
ConfigDialog::ConfigDialog(SettingsRecord* record, SceneDirector* sceneDirector, HINSTANCE programInstance,
                           HWND ownerWindow)
    : instance(programInstance),
      owner(ownerWindow),
      settings(record),
      director(sceneDirector),
      edit(*record),
      soundsPage(&edit.edited(), programInstance, nullptr),
      scenesPage(&edit.edited(), sceneDirector, programInstance, nullptr),
      displayPage(&edit.edited(), programInstance, nullptr),
      controlsPage(&edit.edited(), programInstance, nullptr) {}

void ConfigDialog::run() {
    edit.begin();
    PageTabs::runDialog(instance, IDD_CONFIG_DIALOG, owner, &ConfigDialog::dialogProc, this);
    window = nullptr;
    // Not kept: the director, which Browse hands a scene at once, goes back to the record.
    if (!edit.end() && director) director->applySettings(*settings);
}

INT_PTR CALLBACK ConfigDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dialogObject<ConfigDialog>(dialog, message, lParam);
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object and are left
    // to the default handling.
    if (!self) return 0;
    switch (message) {
    case WM_INITDIALOG:
        self->onInitDialog(dialog);
        return TRUE;
    case WM_NOTIFY:
        if (self->tabs.onNotify(lParam)) return TRUE;
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            self->onOk();
            EndDialog(dialog, 0);
            break;
        // Escape and the close box also arrive as IDCANCEL. keep() is not called here, which is
        // what makes run() restore the director.
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        case IDC_CONFIG_HELP:
            openHelpPage(self->settings->help, KitString());
            break;
        case IDC_CONFIG_ABOUT:
            self->onAboutButton();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void ConfigDialog::onInitDialog(HWND dialog) {
    window = dialog;
    tabs.attach(
        dialog, IDC_CONFIG_TABS,
        {{"Scenes", &scenesPage}, {"Display", &displayPage}, {"Sounds", &soundsPage}, {"Controls", &controlsPage}});
    tabs.switchTab();
    setSmallIcon(dialog, instance, IDI_CONFIG_ICON);
}

void ConfigDialog::onOk() {
    // The shown page's controls must reach the copy before keep(), or its latest changes would be
    // missing from the record and from what the director gets.
    tabs.storeSelectedPage();
    edit.keep();
    if (director) director->applySettings(*settings);
}

void ConfigDialog::onAboutButton() {
    if (showAboutMenu(window, IDC_CONFIG_ABOUT) == homePageCommand) openHomePage();
}
