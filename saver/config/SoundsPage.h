// The Sounds page (template 119): no sound, a wave file, any file through its associated program,
// or an audio CD on one of the machine's CD drives.
#pragma once

#include "pages/DialogPage.h"
#include "pages/PageRules.h"

class SoundsPage : public DialogPage {
public:
    SoundsPage(SettingsRecord* settings, HINSTANCE instance, HWND parent);

    void exchange(bool store) override;

protected:
    void onCommand(int controlId, int notification) override;

private:
    void fillDriveList();
    void applyControls(const SoundControls& controls);
    void onBrowse();
};
