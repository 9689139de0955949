// The Controls page (template 130): steering by keyboard, mouse or joystick, the up/down swap and
// the screenshot folder. The screen saver shows it with its own record (keyboard only); the
// launcher's game settings show it with the game's record (the mouse, and the joystick when one
// answers).
#pragma once

#include "pages/DialogPage.h"

extern const char* const snapshotBrowseTitle;  // "Screen shots will end up in this folder:"

class ControlsPage : public DialogPage {
public:
    ControlsPage(SettingsRecord* settings, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;

protected:
    void onInitDialog() override;
    void onCommand(int controlId, int notification) override;

private:
    // Shows the snapshot folder in the static through DlgDirListA; the process's current folder is
    // the same afterwards.
    void showSnapshotFolder();
    void onBrowse();
};
