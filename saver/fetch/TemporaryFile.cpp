#include "saver/fetch/TemporaryFile.h"

#include <cstdio>

#include "saver/fetch/FetchRules.h"

namespace {

// Tells the files of one download from those of any other, in this process and in others.
std::string nextDownloadTag() {
    static volatile LONG serial = 0;
    char tag[32];
    std::snprintf(tag, sizeof tag, "%lx-%ld", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<long>(InterlockedIncrement(&serial)));
    return tag;
}

}  // namespace

bool TemporaryFile::create() {
    // A name left by a download of an earlier run is passed over, never reused.
    for (int attempt = 0; attempt < 8 && !made(); ++attempt) {
        const std::string path = folder_ + partName(name_, nextDownloadTag());
        file_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE)
            path_ = path;
        else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return made();
}

bool TemporaryFile::write(const char* data, std::size_t size) {
    DWORD written = 0;
    return file_ != INVALID_HANDLE_VALUE && WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) &&
           written == size;
}

bool TemporaryFile::close() {
    if (file_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(file_) != 0;
    file_ = INVALID_HANDLE_VALUE;
    return closed;
}

bool TemporaryFile::giveName() {
    if (file_ != INVALID_HANDLE_VALUE || !made() || !MoveFileA(path_.c_str(), (folder_ + name_).c_str())) return false;
    path_.clear();
    return true;
}

void TemporaryFile::discard() {
    close();
    if (made()) DeleteFileA(path_.c_str());
    path_.clear();
}
