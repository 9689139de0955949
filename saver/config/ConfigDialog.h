// The screen saver's configuration dialog (template 113, "Vantrel v2.20 Configuration - DEMO"): the
// tabs Scenes, Display, Sounds and Controls over one page at a time, About..., OK, Cancel and Help.
// The pages edit a copy of the settings record; OK stores the page shown, makes the copy the record,
// saves it to the registry and hands it to the scene director. Cancel, Escape and the close box
// leave the record, the driver choice and the registry as they were.
#pragma once

#include <windows.h>

#include "pages/ControlsPage.h"
#include "pages/PageTabs.h"
#include "saver/config/DisplayPage.h"
#include "saver/config/ScenesPage.h"
#include "saver/config/SoundsPage.h"
#include "settings/SettingsEdit.h"

class SettingsRecord;
class SceneDirector;

class ConfigDialog {
public:
    // owner null: the active window; a handle that is no window: none.
    ConfigDialog(SettingsRecord* settings, SceneDirector* director, HINSTANCE instance, HWND owner);
    ConfigDialog(const ConfigDialog&) = delete;
    ConfigDialog& operator=(const ConfigDialog&) = delete;

    void run();  // modal

    HINSTANCE instance = nullptr;
    HWND window = nullptr;  // the dialog while it runs
    HWND owner = nullptr;
    SettingsRecord* settings = nullptr;  // the program's record
    SceneDirector* director = nullptr;
    SettingsEdit edit;  // the copy that the pages edit
    PageTabs tabs;      // the tab control, the page shown and the page area
    SoundsPage soundsPage;
    ScenesPage scenesPage;
    DisplayPage displayPage;
    ControlsPage controlsPage;

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND dialog);
    void onOk();
    void onAboutButton();
};
