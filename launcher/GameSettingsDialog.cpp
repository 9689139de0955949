/*
 * Runs a modal tabbed dialog whose pages all work on one record held by edit. run brackets the
 * dialog with edit.begin and edit.end, and dialogProc recovers the object and hands it the
 * messages. Opening loads that record before the pages are attached, and only OK reaches
 * edit.keep.
 */
#include "launcher/GameSettingsDialog.h"

#include "desktop/Launchers.h"
#include "pages/DialogObject.h"
#include "resources/launcher/LauncherDialogIds.h"
#include "settings/SaverSettings.h"

// The pages take the address of edit's record, so edit must be built before them. Members are
// built in the header's declaration order, not in the order of this list, so edit has to stay
// declared above the pages.
GameSettingsDialog::GameSettingsDialog(SettingsRecord* record, HINSTANCE programInstance, HWND ownerWindow,
                                       const KitString& help)
    : owner(ownerWindow),
      instance(programInstance),
      helpPath(help),
      settings(record),
      edit(*record),
      controlsPage(&edit.edited(), programInstance, nullptr),
      soundsPage(&edit.edited(), programInstance, nullptr),
      displayPage(&edit.edited(), programInstance, nullptr) {}

void GameSettingsDialog::run() {
    edit.begin();
    PageTabs::runDialog(instance, IDD_GAME_SETTINGS, owner, &GameSettingsDialog::dialogProc, this);
    window = nullptr;
    edit.end();
}

INT_PTR CALLBACK GameSettingsDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dialogObject<GameSettingsDialog>(dialog, message, lParam);
    // Windows can send messages such as WM_SETFONT before WM_INITDIALOG brings the object pointer;
    // returning 0 leaves them to the default handling.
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
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        case IDC_GAME_SETTINGS_HELP:
            self->onHelp();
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

void GameSettingsDialog::onInitDialog(HWND dialog) {
    // What the game or an earlier dialog stored replaces what the copy holds.
    edit.edited().load();
    window = dialog;
    tabs.attach(dialog, IDC_GAME_SETTINGS_TABS,
                {{"Display", &displayPage}, {"Sounds", &soundsPage}, {"Controls", &controlsPage}});
    tabs.switchTab();
    setSmallIcon(dialog, instance, IDI_LAUNCHER_ICON);
    // The launcher, its owner, is hidden: bring the dialog to the front by itself.
    ShowWindow(dialog, SW_MINIMIZE);
    ShowWindow(dialog, SW_RESTORE);
    SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(dialog);
}

void GameSettingsDialog::onOk() {
    // Must come before keep: the visible page's controls are copied to the record only here, and
    // its latest edits would otherwise be left out.
    tabs.storeSelectedPage();
    edit.keep();
    EndDialog(window, IDOK);
}

void GameSettingsDialog::onHelp() { openHelpPage(helpPath, "#zbconfig"); }
