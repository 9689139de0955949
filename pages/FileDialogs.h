// The system's open-file dialog and folder browser, as the settings pages use them.
#pragma once

#include <windows.h>

#include "kit/KitString.h"
#include "pages/PageRules.h"

// The record size handed to the open-file dialog: the layout without the newer trailing fields
// (76 bytes in the 32-bit build), never a size written out by hand.
extern const DWORD openFileRecordSize;

// Runs the open-file dialog for the request. On OK: true, with the full path and the file title.
// Cancelled (or refused by the system): false, and nothing changes.
bool chooseFile(HWND owner, const OpenFileRequest& request, KitString& path, KitString& title);

// Runs the folder browser (file-system folders only) with the start folder selected. On a choice:
// true, with the chosen folder's path. The browser's item list is freed with the shell's allocator.
bool chooseFolder(HWND owner, const char* title, const KitString& startFolder, KitString& chosen);
