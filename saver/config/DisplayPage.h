// The Display page (template 118): keep the current display mode or switch to one of six modes in
// saver mode, and the OpenGL driver choice behind its button.
#pragma once

#include "pages/DialogPage.h"

class DisplayPage : public DialogPage {
public:
    DisplayPage(SettingsRecord* settings, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;

protected:
    void onCommand(int controlId, int notification) override;
};
