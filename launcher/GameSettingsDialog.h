// The game's settings dialog (template 102, "Rovanta(tm) v2.20 Configuration - DEMO"): the tabs
// Display, Sounds and Controls over one page at a time, with Help, OK and Cancel. The pages edit a
// copy of the launcher's record, reloaded from the registry when the dialog opens; OK stores the
// page shown, makes the copy the launcher's record and saves it to the game's key. Cancel, Escape
// and the close box leave the launcher's record, the driver choice and the registry as they were.
#pragma once

#include <windows.h>

#include "kit/KitString.h"
#include "launcher/GameDisplayPage.h"
#include "launcher/GameSoundsPage.h"
#include "pages/ControlsPage.h"
#include "pages/PageTabs.h"
#include "settings/SettingsEdit.h"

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
    SettingsRecord* settings = nullptr;  // the launcher's record
    SettingsEdit edit;                   // the copy that the pages edit
    ControlsPage controlsPage;
    GameSoundsPage soundsPage;
    GameDisplayPage displayPage;

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND dialog);
    void onOk();
    void onHelp();
};
