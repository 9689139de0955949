// The controls that the two display pages (the screen saver's and the game's) have in common: the
// drop-down list of the six display modes, and the button that opens the OpenGL driver chooser and
// carries the current driver's name.
#pragma once

#include <windows.h>

#include "kit/KitString.h"

class SettingsRecord;

// Adds the six modes in list order, unless the list already holds entries.
void fillModeList(HWND list);
// Selects the entry of the record's width and depth (DisplayModes.h).
void showStoredMode(HWND list, const SettingsRecord& settings);
// The selected entry's width, height and depth into the record; no selection gives 800 x 600 x 16.
void storeSelectedMode(HWND list, SettingsRecord& settings);

// "3D Configuration - " and the current driver's name on the button.
void showDriverName(HWND button);
// Runs the driver chooser (its Help opens helpPath) over the page, then renames the button.
void chooseDriver(HWND page, HWND button, const KitString& helpPath);
