// TemporaryFile: a file of one download in the target folder, under a temporary name of its own
// ("<name>.<process>-<serial>.part", see partName), so that no two downloads, of this program or of
// another, ever meet each other's files. It is made new, so it never opens a file that was there;
// it gets its final name only when complete and only when that name is free; and it is deleted when
// it goes without one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class TemporaryFile {
public:
    // folder ends with a backslash; name is the file's final name.
    TemporaryFile(const std::string& folder, const std::string& name) : folder_(folder), name_(name) {}
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool create();
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Every piece goes to the system at once.
    bool write(const char* data, std::size_t size);
    bool close();
    // Gives the closed file its final name; false (the file stays temporary) when that name names an
    // entry of the folder already: the system's move replaces nothing.
    bool giveName();
    // Closes and deletes the file unless it got its name.
    void discard();

private:
    std::string folder_;
    std::string name_;
    std::string path_;  // empty until made, and again once named or deleted
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
