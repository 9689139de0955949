// SceneFetch: one download from the update server with an HTTP/1.0 GET, in a worker thread
// (FetchWorker), while the modal progress dialog (FetchDialog, template 114) shows the file's name,
// size, progress and rate and offers Cancel. List mode keeps the body in memory (the list of new
// scenes); file mode writes it into a folder and unpacks a ".gz" download. The proxy comes from the
// system's Internet Settings; one redirect is followed. The result reaches the owner window as a
// posted fetchResultMessage.
//
// Every download has its own state (FetchJob), shared by the dialog and its worker and freed by
// whichever of them lets go last.
//
// What lands in the folder is whole or not there, and never in the place of an existing file: the
// body goes to a temporary file of this download's own (TemporaryFile), a ".gz" download is unpacked
// into another, and a file gets its name only when complete and when the name is free. A plain
// scene counts as complete only with the length its reply stated, a ".gz" download only when it
// unpacks whole up to its trailer. A name that already names a file in the folder (in any letter
// case, or as a short 8.3 alias) is not fetched at all. The body and the unpacked scene are each
// bounded (maxSceneFileBytes unless set). A connection that brings nothing for the stall limit
// fails. Cancel stops the download within a moment whatever the server does; a cancelled or failed
// download deletes its files. However the progress dialog ends, it stops a download still running
// and waits a moment for its worker to clean up; the program's end waits for workers still holding
// files (waitForFetchWorkers).
#pragma once

#include <windows.h>

#include <cstdint>

#include "kit/KitString.h"

// Posted to the owner with the result in wParam and 0 in lParam.
constexpr UINT fetchResultMessage = WM_USER + 1;
enum FetchResult { fetchDone = 0, fetchRedirected = 1, fetchCancelled = 2, fetchFailed = 3 };

// The largest list body a list-mode download accepts.
constexpr unsigned long maxListBytes = 256 * 1024;

// The update server for every later download: "host" or "host:port" (the settings record's
// updateServer). updateServerHost is its host name as the dialogs' captions show it.
void setUpdateServer(const KitString& hostAndPort);
KitString updateServerHost();

// Download workers of the process still running (a cancelled one may outlive its dialog while it
// looks up a name, or when it takes longer than the dialog's wait to clean up).
long runningFetchWorkers();
// Waits (a bounded time) until no download worker holds files; false when one still does. For the
// end of the program, so that no worker is cut off while it still holds files.
bool waitForFetchWorkers();

struct FetchJob;

class SceneFetch {
public:
    SceneFetch() = default;
    // The end of the download: this side's hold on its state is released.
    ~SceneFetch();
    SceneFetch(const SceneFetch&) = delete;
    SceneFetch& operator=(const SceneFetch&) = delete;

    // Begins a download of fileName from the update server's path "/updates/saver2/" into
    // targetFolder (ending with a backslash), in file mode. A download set up before is ended.
    void setupFetch(const KitString& fileName, const KitString& targetFolder, HINSTANCE instance, HWND owner);
    // 1: keep the body in memory instead of writing it.
    void setListMode(int listMode);
    // The most that the download may write, for its body and for what it unpacks to alike
    // (maxSceneFileBytes unless set; 0 keeps it).
    void setSizeBound(std::uint64_t bytes);
    // How long the connection may bring nothing before the download fails (fetchStallLimitMs unless
    // set; 0 keeps it).
    void setStallLimit(std::uint32_t milliseconds);
    // Runs the progress dialog (owner: the owner window, or the active window when it is null) until
    // the download ends or is cancelled; by then the owner has been posted the result. Returns it.
    int showFetchDialog();
    // Ends the progress dialog as its Cancel does (for an owner that closes while the download runs).
    void cancel();
    // List mode: the body of a download that ended with fetchDone; empty otherwise.
    KitString response() const;
    // False when the download ended without asking a server: there was no file name, no folder (in
    // file mode) or no update server.
    bool serverAsked() const;

private:
    void release();
    FetchJob* job_ = nullptr;
};
