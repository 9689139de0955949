#include "saver/config/DisplayPage.h"

#include "resources/saver/SaverDialogIds.h"
#include "saver/DriverDialog.h"
#include "saver/SaverSettings.h"
#include "saver/config/DisplayModes.h"
#include "saver/config/PageRules.h"

DisplayPage::DisplayPage(SettingsRecord* record, HINSTANCE programInstance, HWND parentWindow)
    : DialogPage(IDD_DISPLAY_PAGE, record, programInstance, parentWindow) {}

void DisplayPage::fillModeList() {
    if (SendDlgItemMessageA(window, IDC_MODE_LIST, CB_GETCOUNT, 0, 0) > 0) return;
    for (const DisplayModeChoice& mode : displayModes)
        SendDlgItemMessageA(window, IDC_MODE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode.text));
}

void DisplayPage::exchange(bool store) {
    if (store) {
        settings->switchMode = isChecked(IDC_SWITCH_MODE) ? 1 : 0;
        const LRESULT selected = SendDlgItemMessageA(window, IDC_MODE_LIST, CB_GETCURSEL, 0, 0);
        const DisplayModeChoice mode = displayModeAt(static_cast<int>(selected));
        settings->width = mode.width;
        settings->height = mode.height;
        settings->bitsPerPixel = mode.bitsPerPixel;
        return;
    }
    SetDlgItemTextA(window, IDC_DRIVER_BUTTON, driverButtonCaption().c_str());
    setChecked(IDC_KEEP_MODE, settings->switchMode == 0);
    setChecked(IDC_SWITCH_MODE, settings->switchMode != 0);
    enable(IDC_MODE_LIST, settings->switchMode != 0);
    fillModeList();
    SendDlgItemMessageA(window, IDC_MODE_LIST, CB_SETCURSEL,
                        static_cast<WPARAM>(displayModeIndex(settings->width, settings->bitsPerPixel)), 0);
}

void DisplayPage::onCommand(int controlId, int notification) {
    if (notification != BN_CLICKED) return;
    switch (controlId) {
    case IDC_KEEP_MODE:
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
        onDriverButton();
        break;
    default:
        break;
    }
}

void DisplayPage::onDriverButton() {
    DriverDialog driver(settings->help, nullptr, window);
    driver.run();
    SetDlgItemTextA(window, IDC_DRIVER_BUTTON, driverButtonCaption().c_str());
}
