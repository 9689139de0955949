// The game's Sounds page (template 115): the swarm's music and the effect sounds, each on or off.
#pragma once

#include "pages/DialogPage.h"

class GameSoundsPage : public DialogPage {
public:
    GameSoundsPage(SettingsRecord* settings, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;
};
