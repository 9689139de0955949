/*
 * Builds the new-scenes dialog as a local object that lives only while run() does.
 */
#include "saver/config/NewScenesButton.h"

#include "saver/fetch/NewScenesDialog.h"

void openNewScenesDialog(SceneDirector& director, const KitString& helpFolder, HINSTANCE instance, HWND owner) {
    NewScenesDialog dialog(&director, helpFolder, instance, owner);
    dialog.run();
}
