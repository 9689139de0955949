/*
 * Wraps the Win32 file, registry and timer calls that tests need, reporting failure by a false or
 * empty result instead of an exception. TempFolder and waitForRecord build on the plain file
 * functions. The timer part keeps its state in file-level variables that runWithTimer fills and
 * onTimer reads, so one modal call can be worked at a time.
 */
#include "tests/support/WineTestUtil.h"

#include <algorithm>

namespace wintest {

std::string programFolder() {
    char buffer[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    // Without a backslash, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('\\') + 1);
}

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool writeFile(const std::string& path, const std::string& body) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == body.size();
}

std::string readFile(const std::string& path) {
    // Sharing for writing lets waitForRecord open a record whose writer still has it open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

void removeFile(const std::string& path) {
    // Fifty tries 20 ms apart give the holder about a second; after that the file is left in
    // place.
    for (int attempt = 0; attempt < 50 && fileExists(path); ++attempt) {
        if (DeleteFileA(path.c_str())) return;
        Sleep(20);
    }
}

TempFolder::TempFolder(const std::string& name) {
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    // Files go first, because RemoveDirectoryA removes only an empty folder.
    for (const std::string& f : files_) removeFile(f);
    RemoveDirectoryA(path_.c_str());
}

std::string TempFolder::file(const std::string& name, const std::string& body) {
    std::string path = path_ + name;
    writeFile(path, body);
    if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
    return path;
}

bool setRegistryString(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

void deleteRegistryTree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());
    RegDeleteKeyA(root, key.c_str());
}

namespace {
const std::function<bool()>* timerWork = nullptr;
int ticksLeft = 0;
UINT_PTR timerId = 0;

void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
    // Work that runs the message queue itself (a picture taken after a repaint) is not entered again.
    static bool working = false;
    if (!timerWork || working) return;
    working = true;
    // The count drops before the work is tried: with maxTicks 3 the work runs on ticks 1 and 2,
    // and tick 3 only stops the timer.
    if (--ticksLeft <= 0 || (*timerWork)()) {
        KillTimer(nullptr, timerId);
        timerWork = nullptr;
    }
    working = false;
}
}  // namespace

void runWithTimer(const std::function<void()>& modalCall, const std::function<bool()>& work, int maxTicks) {
    timerWork = &work;
    ticksLeft = maxTicks;
    // With no window, the ticks arrive through this thread's message queue, so onTimer runs inside
    // modalCall's loop and needs no lock.
    timerId = SetTimer(nullptr, 0, 50, onTimer);
    modalCall();
    // Still set when modalCall ended before the work finished; a later tick must not reach the
    // caller's function.
    if (timerWork) KillTimer(nullptr, timerId);
    timerWork = nullptr;
}

std::string waitForRecord(const std::string& path, int lines, int ms) {
    std::string text;
    for (int waited = 0; waited <= ms; waited += 50) {
        text = readFile(path);
        // Counting line ends leaves out a last line still being written. At the time limit the
        // shorter text is returned, so callers check it themselves.
        if (std::count(text.begin(), text.end(), '\n') >= lines) return text;
        Sleep(50);
    }
    return text;
}

}  // namespace wintest
