#include "saver/config/NewScenesButton.h"

void openNewScenesDialog(SceneDirector&, const KitString&, HINSTANCE, HWND) {
    // No new-scenes dialog yet: construct it here with these four values, run it modally and let
    // it rescan the installed scenes when a download has finished.
}
