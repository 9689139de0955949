// The screen saver's configuration dialog (template 113, "Vantrel v2.20 Configuration - DEMO"): the
// tabs Scenes, Display, Sounds and Controls over one page at a time, About..., OK, Cancel and Help.
// The pages edit the settings record in memory; OK stores the page shown, saves the record to the
// registry and hands it to the scene director. Cancel saves nothing.
#pragma once

#include <windows.h>

#include "saver/config/ControlsPage.h"
#include "saver/config/DisplayPage.h"
#include "saver/config/PageTabs.h"
#include "saver/config/ScenesPage.h"
#include "saver/config/SoundsPage.h"

class SettingsRecord;
class SceneDirector;

class ConfigDialog {
public:
    // owner null: the active window.
    ConfigDialog(SettingsRecord* settings, SceneDirector* director, HINSTANCE instance, HWND owner);
    ConfigDialog(const ConfigDialog&) = delete;
    ConfigDialog& operator=(const ConfigDialog&) = delete;

    void run();  // modal

    HINSTANCE instance = nullptr;
    HWND window = nullptr;  // the dialog while it runs
    HWND owner = nullptr;
    SettingsRecord* settings = nullptr;
    SceneDirector* director = nullptr;
    PageTabs tabs;  // the tab control, the page shown and the page area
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
