/*
 * Connects the mode list and the driver button to the settings record and the driver dialog. A
 * position in the list serves directly as an index into displayModes, so the list has to keep the
 * order in which fillModeList adds the entries.
 */
#include "pages/DisplayControls.h"

#include "pages/DisplayModes.h"
#include "pages/DriverDialog.h"
#include "pages/PageRules.h"
#include "settings/SaverSettings.h"

void fillModeList(HWND list) {
    if (SendMessageA(list, CB_GETCOUNT, 0, 0) > 0) return;
    for (const DisplayModeChoice& mode : displayModes)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode.text));
}

void showStoredMode(HWND list, const SettingsRecord& settings) {
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(displayModeIndex(settings.width, settings.bitsPerPixel)), 0);
}

void storeSelectedMode(HWND list, SettingsRecord& settings) {
    const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    const DisplayModeChoice mode = displayModeAt(static_cast<int>(selected));
    settings.width = mode.width;
    settings.height = mode.height;
    settings.bitsPerPixel = mode.bitsPerPixel;
}

void showDriverName(HWND button) { SetWindowTextA(button, driverButtonCaption().c_str()); }

void chooseDriver(HWND page, HWND button, const KitString& helpPath) {
    DriverDialog driver(helpPath, nullptr, page);
    driver.run();
    // The dialog is modal, so the choice is already made here; after Cancel the same name is
    // simply set again.
    showDriverName(button);
}
