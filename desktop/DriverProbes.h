// Which alternative OpenGL libraries are installed, and where. A library counts only when it lies in
// the program's own folder or in the system folder, and is loaded by the full path found there, so a
// library planted in the current folder or on PATH is never picked up.
#pragma once

#include "kit/KitString.h"

// Full path of the library in the program's folder, else in the system folder; empty when in
// neither.
KitString findDriverLibrary(const char* fileName);
// The library to load for a useGL value (-1: the current one): the full path found for the Voodoo
// and DirectX libraries (empty when not installed), the system folder's "opengl32.dll" otherwise.
KitString getDriverLibraryPath(int id = -1);

int hasVoodooDriver();       // "3dfxvgl.dll" found
int hasDirectXDriver();      // "vexogl.dll" found and the system is not Windows NT 4.0
int hasReplacementDriver();  // not Windows NT 4.0 and "vexoglr9.dll" found

// Version 4.0 of the NT platform. The version query failing counts as not NT 4.0.
bool isWindowsNT40();
bool isNT40Version(unsigned long major, unsigned long minor, unsigned long platform);
