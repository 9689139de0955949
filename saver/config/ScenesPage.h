// The Scenes page (template 117): the scene shown in saver mode, the switch to the next scene and
// its period in minutes (1 to 100 on the spin control), and the button that looks for new scenes.
#pragma once

#include "pages/DialogPage.h"

class SceneDirector;

class ScenesPage : public DialogPage {
public:
    ScenesPage(SettingsRecord* settings, SceneDirector* director, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;

    SceneDirector* director = nullptr;

protected:
    void onInitDialog() override;
    void onCommand(int controlId, int notification) override;

private:
    void onBrowse();
    void onNewScenes();
};
