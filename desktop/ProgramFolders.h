// The folders a program of ours trusts for files it loads or starts: its own folder, the Windows
// folder and the system folder, each as a full path ending in a backslash.
#pragma once

#include <initializer_list>

#include "kit/KitString.h"

// Empty when the folder cannot be found.
KitString programFolder();
KitString windowsFolder();
KitString systemFolder();

// True for an existing file (not a folder).
bool isFile(const KitString& path);
// The full path of name in the first of folders that holds it (empty folders are skipped); empty
// when none does.
KitString findFileIn(std::initializer_list<KitString> folders, const char* name);
