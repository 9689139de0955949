/*
 * Drives downloads from outside, through files, the registry and window messages. ScriptedServer
 * shares a folder with the server process: script() leaves the replies there, and requests are
 * read back as ".bin" files, with a ".closed" file beside one whose stalled connection was closed.
 * Posted results reach a list shared by the file once pumpMessages has dispatched them on the
 * thread that made the window. The wait functions poll and give false when the time is up.
 */
#include "FetchTestUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/seams/DirectorySeam.h"
#include "saver/fetch/SceneFetch.h"
#include "settings/SaverSettings.h"
#include "tests/app/AppTestUtil.h"
#include "tests/support/WineTestUtil.h"

namespace fetchtest {

namespace {

const char* const internetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Shared by all ResultOwner objects, so two alive at once would mix their results and either one
// would clear both.
std::vector<int> received;

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == fetchResultMessage) {
        received.push_back(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void setDword(const char* key, const char* name, DWORD value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
}

}  // namespace

ScriptedServer::ScriptedServer() {
    const char* port = std::getenv("VANTREL_FETCH_PORT");
    const char* folder = std::getenv("VANTREL_FETCH_FOLDER");
    // The port stays 0, which is how available() reports that no server was given.
    if (!port || !folder) return;
    port_ = std::atoi(port);
    // Wine shows the root of the Unix file system as drive Z:.
    folder_ = std::string("Z:") + folder;
    // A folder "/tmp/x" ends up as "Z:\tmp\x\", ready for file names to be appended.
    std::replace(folder_.begin(), folder_.end(), '/', '\\');
    folder_ += "\\";
    CreateDirectoryA((folder_ + "requests").c_str(), nullptr);
}

std::string ScriptedServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void ScriptedServer::script(const std::vector<Route>& routes) {
    // The serial makes every script new to the server, which then starts the turns afresh.
    static int serial = 0;
    std::string text = "script " + std::to_string(++serial) + "\n";
    for (const Route& r : routes) {
        text += "route " + r.target + "\n";
        if (r.gapMs > 0) text += "gap " + std::to_string(r.gapMs) + "\n";
        // Written in hex, because a piece can hold line breaks and NUL bytes while the script is
        // read by lines.
        for (const std::string& piece : r.pieces) text += "piece " + hexBytes(piece) + "\n";
        if (r.stall) text += "stall\n";
    }
    wintest::writeFile(folder_ + "script.tmp", text);
    // Moved into place only when complete, so the server does not come upon a half-written script.
    MoveFileExA((folder_ + "script.tmp").c_str(), (folder_ + "script").c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<std::string> ScriptedServer::requestFiles(const char* pattern) {
    std::vector<std::string> names = DirectoryLister::system().findFiles(folder_ + "requests\\" + pattern);
    // The order of a directory listing is not fixed. Sorting by name gives takeRequests and
    // waitClosed the same numbering.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Request> ScriptedServer::takeRequests() {
    std::vector<Request> requests;
    for (const std::string& name : requestFiles("*.bin")) {
        const std::string stem = folder_ + "requests\\" + name.substr(0, name.size() - 4);
        Request r;
        r.bytes = wintest::readFile(stem + ".bin");
        r.closedWhileStalled = wintest::fileExists(stem + ".closed");
        requests.push_back(r);
        // Both files go, so that the count for requestsSeen and waitClosed starts at 0 again.
        DeleteFileA((stem + ".bin").c_str());
        DeleteFileA((stem + ".closed").c_str());
    }
    return requests;
}

std::size_t ScriptedServer::requestsSeen() { return requestFiles("*.bin").size(); }

bool ScriptedServer::waitClosed(std::size_t n, int ms) {
    // Looks at least once, even with 0 ms; 100 ms gives looks at 0, 50 and 100.
    for (int waited = 0; waited <= ms; waited += 50) {
        const std::vector<std::string> names = requestFiles("*.closed");
        const std::vector<std::string> all = requestFiles("*.bin");
        // Request n may not have arrived yet, which counts as not closed and keeps the wait going.
        if (n < all.size()) {
            const std::string stem = all[n].substr(0, all[n].size() - 4);
            if (std::find(names.begin(), names.end(), stem + ".closed") != names.end()) return true;
        }
        Sleep(50);
    }
    return false;
}

void useUpdateServer(const std::string& hostAndPort) {
    wintest::setRegistryString(HKEY_CURRENT_USER, saverSettingsKeyPath, "updateServer", hostAndPort);
    SaverSettings settings(1);
    settings.load();
    setUpdateServer(settings.updateServer);
}

void setProxy(const std::string& proxyServer) {
    wintest::setRegistryString(HKEY_CURRENT_USER, internetSettings, "ProxyServer", proxyServer);
    // Switched on after the address is written, so the proxy is not enabled with an older one.
    setDword(internetSettings, "ProxyEnable", 1);
}

void clearProxy() { setDword(internetSettings, "ProxyEnable", 0); }

ResultOwner::ResultOwner() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ownerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VantrelFetchTestOwner";
    // From the second owner on this fails because the class exists, and the first registration
    // serves.
    RegisterClassA(&windowClass);
    window_ = CreateWindowA("VantrelFetchTestOwner", "fetch test owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    received.clear();
}

ResultOwner::~ResultOwner() {
    DestroyWindow(window_);
    received.clear();
}

std::vector<int> ResultOwner::results() {
    pumpMessages();
    return received;
}

void ResultOwner::clear() {
    // The queue is run first, otherwise a result already posted would turn up after the clearing.
    pumpMessages();
    received.clear();
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool waitForWorkers(int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        // Run in every round, so messages are handled while the workers finish. A result posted
        // after the last round waits for results().
        pumpMessages();
        if (runningFetchWorkers() == 0) return true;
        Sleep(20);
    }
    return false;
}

std::set<std::string> filesIn(const std::string& folder) {
    const std::vector<std::string> names = DirectoryLister::system().findFiles(folder + "*");
    return std::set<std::string>(names.begin(), names.end());
}

std::string freshFolder(const std::string& name) {
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    // The process id keeps test programs running side by side out of each other's folders.
    const std::string folder = std::string(base) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    // The folder may exist from an earlier call with the same name, so its files are removed.
    for (const std::string& file : filesIn(folder)) DeleteFileA((folder + file).c_str());
    return folder;
}

bool unpackingInto(const std::string& folder, const std::string& name) {
    const std::string packed = name + ".gz.";
    for (const std::string& file : filesIn(folder)) {
        // For "Ocean.tnt", the file "Ocean.tnt.3f0-12.part" counts, while
        // "Ocean.tnt.gz.3f0-12.part" holds the packed bytes and does not. The size check comes
        // before size() - 5, which would wrap for a shorter name.
        if (file.compare(0, name.size() + 1, name + ".") == 0 && file.compare(0, packed.size(), packed) != 0 &&
            file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0)
            return true;
    }
    return false;
}

bool holdsPartFile(const std::string& folder) {
    for (const std::string& file : filesIn(folder))
        if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0) return true;
    return false;
}

std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, since a negative char would index outside the digits. The byte 0x0d becomes "0d".
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

void savePicture(HWND window, const std::string& path) {
    apptest::Picture picture;
    // Nothing is written when the capture fails, and either failure marks the test without
    // stopping it.
    EXPECT_TRUE(apptest::captureWindow(window, picture) && apptest::writePng(path, picture)) << path;
}

}  // namespace fetchtest
