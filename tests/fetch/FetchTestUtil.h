// Helpers of the download tests under Wine: the scripted HTTP server that the test's command started
// (script_server.py), the registry settings that point the downloads at it, a window that receives
// the result messages, the files of a folder, and pictures of dialogs (with the bytes of
// FetchTestData).
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "FetchTestData.h"

namespace fetchtest {

// One scripted reply: the request target it answers, the pieces it sends (a short pause between
// them, or gapMs when set), and whether it then stalls until the client closes. Several routes of one
// target answer its requests in turn, the last one every request after it.
struct Route {
    std::string target;
    std::vector<std::string> pieces;
    bool stall = false;
    int gapMs = 0;
};

// A request as the server received it.
struct Request {
    std::string bytes;
    bool closedWhileStalled = false;
};

class ScriptedServer {
public:
    // From the environment the server gave this program; available() is false without it.
    ScriptedServer();
    bool available() const { return port_ != 0; }
    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string address() const;

    // Replaces the replies; the turns of every target start afresh.
    void script(const std::vector<Route>& routes);
    // The requests received since the last call, in order; they are forgotten.
    std::vector<Request> takeRequests();
    // How many requests came since the last take.
    std::size_t requestsSeen();
    // Waits (up to ms) until the stalled request number n (counted from the last take) was closed.
    bool waitClosed(std::size_t n, int ms);

private:
    std::vector<std::string> requestFiles(const char* pattern);
    int port_ = 0;
    std::string folder_;  // Windows path, trailing backslash
};

// The screen saver's update server setting in the registry, read back through the settings record
// and handed to the downloads.
void useUpdateServer(const std::string& hostAndPort);
// The system's proxy: ProxyEnable 1 with ProxyServer, or ProxyEnable 0.
void setProxy(const std::string& proxyServer);
void clearProxy();

// A hidden window that keeps every result message posted to it.
class ResultOwner {
public:
    ResultOwner();
    ~ResultOwner();
    ResultOwner(const ResultOwner&) = delete;
    ResultOwner& operator=(const ResultOwner&) = delete;
    HWND window() const { return window_; }
    // The results received so far, after the queue was run.
    std::vector<int> results();
    void clear();

private:
    HWND window_ = nullptr;
};

// Waits (up to ms, running the message queue) until no download worker runs; false when one still does.
bool waitForWorkers(int ms);
void pumpMessages();

// The names of the files in a folder (trailing backslash).
std::set<std::string> filesIn(const std::string& folder);
// A fresh, empty folder under the temporary folder, with a trailing backslash.
std::string freshFolder(const std::string& name);

// True while a download unpacks into `name` in the folder: a temporary file of that name is there.
bool unpackingInto(const std::string& folder, const std::string& name);
// True while a temporary file of a download ("*.part") is in the folder.
bool holdsPartFile(const std::string& folder);
std::string hexBytes(const std::string& bytes);

// What the screen shows of a dialog, kept as a PNG file for a look at its layout.
void savePicture(HWND window, const std::string& path);

}  // namespace fetchtest
