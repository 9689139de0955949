/*
 * Lists a folder outside Windows by splitting the pattern at its last slash, reading the folder's
 * names and keeping those wildcardMatch accepts. Both listing methods of the native reader go
 * through read and differ only in whether folders stay in. The matcher and the base findEntries,
 * which builds entries from findFiles, are compiled on every platform.
 */
#include "platform/seams/DirectorySeam.h"

#include <algorithm>
#include <cctype>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

bool wildcardMatch(const char* pattern, const char* name) {
    // Greedy match with one back-tracking point (the last '*'): never exponential.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        // std::tolower is undefined for negative values, so bytes above 127 must be made unsigned
        // first.
        const unsigned char p = static_cast<unsigned char>(*pattern);
        const unsigned char n = static_cast<unsigned char>(*name);
        if (p == '*') {
            starP = pattern++;
            starN = name;
        } else if (p != 0 && (p == '?' || std::tolower(p) == std::tolower(n))) {
            ++pattern;
            ++name;
        } else if (starP) {
            // The last '*' takes one more character and the rest of the pattern starts over: "*ab"
            // on "aab" fails at the second 'a', then matches from there.
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

std::vector<FolderEntry> DirectoryLister::findEntries(const std::string& pattern) {
    std::vector<FolderEntry> entries;
    for (const std::string& name : findFiles(pattern)) entries.push_back({name, std::string()});
    return entries;
}

#ifndef _WIN32
namespace {
class FolderReader : public DirectoryLister {
public:
    std::vector<std::string> findFiles(const std::string& pattern) override {
        std::vector<std::string> names;
        for (const FolderEntry& entry : read(pattern, false)) names.push_back(entry.name);
        return names;
    }
    std::vector<FolderEntry> findEntries(const std::string& pattern) override { return read(pattern, true); }

private:
    // The matching names, sorted; folders only when asked for. No short aliases here.
    static std::vector<FolderEntry> read(const std::string& pattern, bool withFolders) {
        std::vector<FolderEntry> entries;
        const std::size_t cut = pattern.find_last_of('/');
        const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
        const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) return entries;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || !wildcardMatch(mask.c_str(), name.c_str())) continue;
            struct stat st;
            // stat follows links: a link to a folder counts as a folder, and a dangling link is
            // dropped.
            if (stat((folder + name).c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && !withFolders)) continue;
            entries.push_back({name, std::string()});
        }
        closedir(dir);
        // readdir promises no order; this one is by byte, so "B" comes before "a".
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        return entries;
    }
};
}  // namespace

DirectoryLister& DirectoryLister::system() {
    static FolderReader reader;
    return reader;
}
#endif
