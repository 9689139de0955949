/*
 * Moves the display settings between the record and the page's controls. exchange(true) reads the
 * controls into the record and exchange(false) shows the record; the driver button acts at once on
 * its click, outside exchange.
 */
#include "launcher/GameDisplayPage.h"

#include "pages/DisplayControls.h"
#include "resources/launcher/LauncherDialogIds.h"
#include "settings/SaverSettings.h"

GameDisplayPage::GameDisplayPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_GAME_DISPLAY_PAGE, record, programInstance, parentWindow) {}

void GameDisplayPage::onInitDialog() {
    // The list is filled first so that exchange has entries in which to show the stored mode.
    fillModeList(item(IDC_GAME_MODE_LIST));
    exchange(false);
}

void GameDisplayPage::exchange(bool store) {
    if (store) {
        // Stored as exactly 1 or 0, though any non-zero value shows as checked.
        settings->fullScreen = isChecked(IDC_GAME_FULL_SCREEN) ? 1 : 0;
        storeSelectedMode(item(IDC_GAME_MODE_LIST), *settings);
        return;
    }
    setChecked(IDC_GAME_FULL_SCREEN, settings->fullScreen != 0);
    // The game's key holds no switch value, so a game record keeps its default and offers the list.
    enable(IDC_GAME_MODE_LIST, settings->switchMode != 0);
    showStoredMode(item(IDC_GAME_MODE_LIST), *settings);
    showDriverName(item(IDC_GAME_DRIVER_BUTTON));
}

void GameDisplayPage::onCommand(int controlId, int notification) {
    if (controlId == IDC_GAME_DRIVER_BUTTON && notification == BN_CLICKED)
        chooseDriver(window, item(IDC_GAME_DRIVER_BUTTON), settings->help);
}
