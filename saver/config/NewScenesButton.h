// The Scenes page's button that asks the update server for new 3D scenes: it runs the new-scenes
// dialog (the list of scenes the server offers, and their download), which lists the installed
// scenes of the director again after each download.
#pragma once

#include <windows.h>

#include "kit/KitString.h"

class SceneDirector;

// helpFolder: the folder of the help pages (with its trailing backslash), where the dialog finds its
// own help page. owner: the Scenes page.
void openNewScenesDialog(SceneDirector& director, const KitString& helpFolder, HINSTANCE instance, HWND owner);
