/*
 * Lists a folder through the system's file search, which does the wildcard matching itself, so
 * wildcardMatch plays no part here. Both listing methods share one loop and differ in whether
 * folders are kept.
 */
#include "platform/seams/DirectorySeam.h"

#include <windows.h>

#include <cstring>

namespace {
class FileSearch : public DirectoryLister {
public:
    std::vector<std::string> findFiles(const std::string& pattern) override {
        std::vector<std::string> names;
        for (const FolderEntry& entry : search(pattern, false)) names.push_back(entry.name);
        return names;
    }
    std::vector<FolderEntry> findEntries(const std::string& pattern) override { return search(pattern, true); }

private:
    // The system's search matches a pattern against names and short aliases alike, in any case.
    static std::vector<FolderEntry> search(const std::string& pattern, bool withFolders) {
        std::vector<FolderEntry> entries;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern.c_str(), &data);
        // No match and an unreadable folder both end here with an empty list, and there is no
        // handle to close.
        if (h == INVALID_HANDLE_VALUE) return entries;
        do {
            const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The continue goes to the loop's condition, so the search still advances past a
            // skipped folder.
            if (folder && (!withFolders || !std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")))
                continue;
            entries.push_back({data.cFileName, data.cAlternateFileName});
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return entries;
    }
};
}  // namespace

DirectoryLister& DirectoryLister::system() {
    static FileSearch search;
    return search;
}
