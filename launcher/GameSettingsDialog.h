// The game's settings dialog (template 102, "Rovanta(tm) v2.20 Configuration - DEMO"): the tabs
// Display, Sounds and Controls over one page at a time, with Help, OK and Cancel. It reloads the
// launcher's record from the registry when it opens; the pages edit the record in memory, and OK
// stores the page shown and saves the record to the game's key. Cancel saves nothing.
#pragma once

#include <windows.h>

#include "kit/KitString.h"
#include "launcher/GameDisplayPage.h"
#include "launcher/GameSoundsPage.h"
#include "saver/config/ControlsPage.h"
#include "saver/config/PageTabs.h"

class SettingsRecord;

class GameSettingsDialog {
public:
    // The launcher's record (not owned); owner null: the active window. Help opens helpPath.
    GameSettingsDialog(SettingsRecord* settings, HINSTANCE instance, HWND owner, const KitString& helpPath);
    GameSettingsDialog(const GameSettingsDialog&) = delete;
    GameSettingsDialog& operator=(const GameSettingsDialog&) = delete;

    void run();  // modal

    HWND window = nullptr;  // the dialog while it runs
    HWND owner = nullptr;   // the launcher
    HINSTANCE instance = nullptr;
    PageTabs tabs;  // the tab control, the page shown and the page area
    KitString helpPath;
    SettingsRecord* settings = nullptr;
    ControlsPage controlsPage;
    GameSoundsPage soundsPage;
    GameDisplayPage displayPage;

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND dialog);
    void onOk();
    void onHelp();
};
