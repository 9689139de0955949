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
        const unsigned char p = static_cast<unsigned char>(*pattern);
        const unsigned char n = static_cast<unsigned char>(*name);
        if (p == '*') {
            starP = pattern++;
            starN = name;
        } else if (p != 0 && (p == '?' || std::tolower(p) == std::tolower(n))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

#ifndef _WIN32
namespace {
class FolderReader : public DirectoryLister {
public:
    std::vector<std::string> findFiles(const std::string& pattern) override {
        std::vector<std::string> names;
        const std::size_t cut = pattern.find_last_of('/');
        const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
        const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) return names;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || !wildcardMatch(mask.c_str(), name.c_str())) continue;
            struct stat st;
            if (stat((folder + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
};
}  // namespace

DirectoryLister& DirectoryLister::system() {
    static FolderReader reader;
    return reader;
}
#endif
