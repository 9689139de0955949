#include "platform/seams/DirectorySeam.h"

#include <windows.h>

namespace {
class FileSearch : public DirectoryLister {
public:
    std::vector<std::string> findFiles(const std::string& pattern) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return names;
    }
};
}  // namespace

DirectoryLister& DirectoryLister::system() {
    static FileSearch search;
    return search;
}
