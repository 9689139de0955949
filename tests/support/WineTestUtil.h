// Helpers for the Windows tests: files and folders beside the test program, registry values, a
// modal call worked by a timer, and the record a stand-in program leaves.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Folder of the running test program, with a trailing backslash.
std::string programFolder();
bool fileExists(const std::string& path);
bool writeFile(const std::string& path, const std::string& body);
std::string readFile(const std::string& path);
// Removes a file, retrying while another process still holds it.
void removeFile(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its files by the destructor.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::string& path() const { return path_; }  // with a trailing backslash
    std::string file(const std::string& name, const std::string& body = "x");

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Sets a registry value (creating the key) under the given root.
bool setRegistryString(HKEY root, const std::string& key, const char* name, const std::string& value);
void deleteRegistryTree(HKEY root, const std::string& key);

// Runs `dialogWork` from a timer while `modalCall` runs its own message loop (a modal dialog or a
// popup menu). The work is called every 50 ms until it returns true; after `maxTicks` calls the
// timer stops so a broken case cannot hang the test.
void runWithTimer(const std::function<void()>& modalCall, const std::function<bool()>& work, int maxTicks = 200);

// Waits up to `ms` milliseconds for a file to hold at least `lines` lines; returns its text.
std::string waitForRecord(const std::string& path, int lines, int ms = 15000);

}  // namespace wintest
