/*
 * Copies two check boxes to the record when store is true, and from the record to the boxes
 * otherwise.
 */
#include "launcher/GameSoundsPage.h"

#include "resources/launcher/LauncherDialogIds.h"
#include "settings/SaverSettings.h"

GameSoundsPage::GameSoundsPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_GAME_SOUNDS_PAGE, record, programInstance, parentWindow) {}

void GameSoundsPage::exchange(bool store) {
    if (store) {
        // Writes 1 or 0, while loading treats any non-zero value as on.
        settings->playEffects = isChecked(IDC_PLAY_EFFECTS) ? 1 : 0;
        settings->playMusic = isChecked(IDC_PLAY_MUSIC) ? 1 : 0;
        return;
    }
    setChecked(IDC_PLAY_MUSIC, settings->playMusic != 0);
    setChecked(IDC_PLAY_EFFECTS, settings->playEffects != 0);
}
