// The game's Display page (template 114): the game window's display mode (one of six), full screen
// or not, and the OpenGL driver choice behind its button.
#pragma once

#include "pages/DialogPage.h"

class GameDisplayPage : public DialogPage {
public:
    GameDisplayPage(SettingsRecord* settings, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;

protected:
    void onInitDialog() override;
    void onCommand(int controlId, int notification) override;
};
