// NewScenesDialog (template 115): the scenes that the update server offers and that are not
// installed yet. Opening it fetches the list file in list mode; "Get Scene!" fetches the chosen file
// into the folder of the installed scenes. After every Get the installed scenes are listed again, so
// that a scene installed meanwhile (by this download or by another program) leaves the list; a Get
// that brought no scene shows the problem lines above the offered ones, its line still selected to
// try again. Help opens "nwindex.htm" in the help folder. Close, Escape and the close box end it, and
// cancel a download still running.
//
// Use: construct it with the scene director (whose scene list names the installed scenes), the help
// folder, the module that holds the dialog templates and the owner window; run it; destroy it.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "kit/KitString.h"
#include "saver/fetch/FetchRules.h"
#include "saver/fetch/OfferedScenes.h"

class SceneDirector;
class SceneFetch;

class NewScenesDialog {
public:
    // helpFolder ends with a backslash (or is empty).
    NewScenesDialog(SceneDirector* director, const KitString& helpFolder, HINSTANCE instance, HWND owner);
    ~NewScenesDialog();
    NewScenesDialog(const NewScenesDialog&) = delete;
    NewScenesDialog& operator=(const NewScenesDialog&) = delete;

    // Runs the dialog modally (owner: the owner window, or the active window when it is null).
    void run();

    HWND window = nullptr;  // the dialog while it runs
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    KitString helpPath;  // help folder + "nwindex.htm"
    SceneDirector* director = nullptr;
    OfferedScenes offered;                           // the offered lines
    std::uint64_t sizeBound = maxSceneFileBytes;     // the most a scene download may write
    std::uint32_t stallLimitMs = fetchStallLimitMs;  // how long a download's connection may bring nothing

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog();
    void onGetScene();
    void onHelp();
    void refreshAfterDownload(int result);
    // Shows the lines for a result, the line of `selectFile` selected when it is offered (else the
    // first line).
    void fillList(int result, const KitString& selectFile = KitString());
    // Runs a download's progress dialog; Close cancels the download while it runs.
    int runFetch(SceneFetch& fetch);
    // The installed scenes, scanned again from the folder of the configured scene.
    std::vector<KitString> scanInstalled();
    std::vector<KitString> installed() const;

    int firstLineItem_ = -1;          // the list box item of the first offered line; -1: none shown
    KitString fetchedFile_;           // the file of the last "Get Scene!"
    SceneFetch* running_ = nullptr;   // the download whose progress dialog runs
    bool listResultPending_ = false;  // the list's result message, already shown, is still to come
};
