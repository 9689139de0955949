/*
 * Moves the display mode choice between the settings and a pair of buttons, of which the second
 * also governs the mode list. exchange(false) fills the controls and exchange(true) reads them
 * back, while onCommand() keeps the pair and the list consistent in between without touching the
 * settings.
 */
#include "saver/config/DisplayPage.h"

#include "pages/DisplayControls.h"
#include "resources/saver/SaverDialogIds.h"
#include "settings/SaverSettings.h"

DisplayPage::DisplayPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_DISPLAY_PAGE, record, programInstance, parentWindow) {}

void DisplayPage::exchange(bool store) {
    if (store) {
        // Only the switch button is read: with neither button checked, 0 is stored, which means
        // keeping the mode.
        settings->switchMode = isChecked(IDC_SWITCH_MODE) ? 1 : 0;
        storeSelectedMode(item(IDC_MODE_LIST), *settings);
        return;
    }
    showDriverName(item(IDC_DRIVER_BUTTON));
    setChecked(IDC_KEEP_MODE, settings->switchMode == 0);
    setChecked(IDC_SWITCH_MODE, settings->switchMode != 0);
    enable(IDC_MODE_LIST, settings->switchMode != 0);
    // The list needs its entries before the stored mode can be selected in it.
    fillModeList(item(IDC_MODE_LIST));
    showStoredMode(item(IDC_MODE_LIST), *settings);
}

void DisplayPage::onCommand(int controlId, int notification) {
    if (notification != BN_CLICKED) return;
    switch (controlId) {
    case IDC_KEEP_MODE:
        // A click that leaves the button unchecked changes nothing.
        if (isChecked(IDC_KEEP_MODE)) {
            setChecked(IDC_SWITCH_MODE, false);
            enable(IDC_MODE_LIST, false);
        }
        break;
    case IDC_SWITCH_MODE:
        if (isChecked(IDC_SWITCH_MODE)) {
            setChecked(IDC_KEEP_MODE, false);
            enable(IDC_MODE_LIST, true);
        }
        break;
    case IDC_DRIVER_BUTTON:
        chooseDriver(window, item(IDC_DRIVER_BUTTON), settings->help);
        break;
    default:
        break;
    }
}
