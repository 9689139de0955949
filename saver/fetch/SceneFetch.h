// SceneFetch: one download from the update server with an HTTP/1.0 GET, in a worker thread, while
// the modal progress dialog (template 114) shows the file's name, size, progress and rate and offers
// Cancel. List mode keeps the body in memory (the list of new scenes); file mode writes it into a
// folder and unpacks a ".gz" download. The proxy comes from the system's Internet Settings; one
// redirect is followed. The result reaches the owner window as a posted fetchResultMessage.
//
// Every download has its own state, shared by the dialog and its worker and freed by whichever of
// them lets go last: a cancelled worker may still be inside a network call, but it touches nothing
// the dialog or a later download uses, writes nothing more and posts nothing.
//
// What lands in the folder is whole or not there: the body goes to "<name>.part" and gets its name
// only when complete; a ".gz" download is unpacked under a temporary name and renamed when the
// unpack ended cleanly, and only then is the compressed file deleted.
#pragma once

#include <windows.h>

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

// Download workers of the process still running (a cancelled one may outlive its dialog).
long runningFetchWorkers();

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
    // Runs the progress dialog (owner: the owner window, or the active window when it is null) until
    // the download ends or is cancelled; by then the owner has been posted the result. Returns it.
    int showFetchDialog();
    // List mode: the body of a download that ended with fetchDone; empty otherwise.
    KitString response() const;

private:
    void release();
    FetchJob* job_ = nullptr;
};
