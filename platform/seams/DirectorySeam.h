// Listing the files of a folder that match a wildcard pattern (a folder followed by a name with
// '*' and '?', e.g. "C:\worlds\*.tnt") as one seam. The Windows build uses the system's file search
// (DirectorySeamWin32.cpp), which also gives each entry's short 8.3 alias; the native build reads the
// folder itself, matching names without regard to case and returning them sorted by name.
#pragma once

#include <string>
#include <vector>

#include "platform/seams/Seam.h"

// An entry of a folder (a file or a folder) as the system's file search names it: its name and, when
// the system gave it one, its short 8.3 alias (empty otherwise).
struct FolderEntry {
    std::string name;
    std::string shortName;
};

class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;
    // The names (without folder) of the files matching pattern, in the order the system returns
    // them; folders are left out. Nothing when the folder cannot be read.
    virtual std::vector<std::string> findFiles(const std::string& pattern) = 0;
    // The entries matching pattern, folders included (but not "." and ".."), with their short
    // aliases. Stand-ins that know only file names list those, without aliases.
    virtual std::vector<FolderEntry> findEntries(const std::string& pattern);

    // The system's implementation.
    static DirectoryLister& system();
};

inline DirectoryLister& directoryLister() { return Seam<DirectoryLister>::current(); }

// The wildcard match of the native lister: '*' any run of characters, '?' one character, other
// characters equal without regard to ASCII case.
bool wildcardMatch(const char* pattern, const char* name);
