// Handing work to other programs: the CD player, the program associated with a sound file or a web
// page, the maker's home page, and the About button's popup menu. Programs are started with their
// path quoted and the file handed over as one quoted argument; nothing waits for them.
#pragma once

#include "kit/KitString.h"

#include <windows.h>

extern const char* const homePageAddress;
extern const char* const homePageMenuLabel;
constexpr int homePageCommand = 101;

// Starts the CD player ("cdplayer.exe", found by full path beside the program or in the Windows or
// system folder) with "/play" and the drive ("E:") in the drive's root folder. Returns 1.
int playCdAudio(const KitString& drive);
// Starts the program associated with the file on it. 1 when it was started, else 0; a file that is
// itself a program (its associated program is the file, or it has an executable extension) is never
// started.
int runHelperProgram(const KitString& file);
// Opens a web page (a path containing ".htm" in any case) with its associated program, the anchor
// ("" or "#name") appended to the path. 0 started, -1 missing or not a page, 1 no program or the
// start failed.
int openHelpPage(const KitString& file, const KitString& anchor);
void openHomePage();
// The popup menu under the control; the chosen command or 0.
int showAboutMenu(HWND dialog, int controlId);

// Starts the command line (the program's path quoted by the caller) in folder (null: this one) on
// an empty desktop name, without waiting for it. True when the program started.
bool startProgram(const KitString& commandLine, const char* folder);
// Whether the name ends in an extension that Windows runs as a program (".exe", ".bat", ...).
bool hasExecutableExtension(const KitString& file);
