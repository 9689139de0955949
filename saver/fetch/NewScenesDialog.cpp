/*
 * Runs a modal dialog that lists scenes offered for download and not yet installed. Opening it
 * scans the installed scenes, fetches the list file and fills the list box; a Get downloads the
 * file of the selected line. The outcome of a Get arrives as fetchResultMessage, which scans and
 * fills again, so the offered lines, the index of the first one and the last requested file carry
 * the state between these steps.
 */
#include "saver/fetch/NewScenesDialog.h"

#include "desktop/Launchers.h"
#include "engine/director/SceneDirector.h"
#include "pages/PageTabs.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/SceneFetch.h"

NewScenesDialog::NewScenesDialog(SceneDirector* sceneDirector, const KitString& helpFolder, HINSTANCE module,
                                 HWND ownerWindow)
    : owner(ownerWindow), instance(module), helpPath(helpFolder + "nwindex.htm"), director(sceneDirector) {}

NewScenesDialog::~NewScenesDialog() = default;

void NewScenesDialog::run() {
    // The dialog gets this object through lParam and the call returns only after EndDialog, so the
    // object must outlive it.
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_NEW_SCENES), owner ? owner : GetActiveWindow(), dialogProc,
                    reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK NewScenesDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        NewScenesDialog* self = reinterpret_cast<NewScenesDialog*>(lParam);
        self->window = dialog;
        self->onInitDialog();
        return TRUE;
    }
    NewScenesDialog* self = reinterpret_cast<NewScenesDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages such as WM_SETFONT come before WM_INITDIALOG, when no object is stored yet.
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:      // Close
        case IDCANCEL:  // Escape and the close box
            // Set while runFetch is still on the stack, inside the progress dialog's own message
            // loop.
            if (self->running_) self->running_->cancel();
            EndDialog(dialog, 0);
            break;
        case IDC_NEW_SCENES_HELP:
            self->onHelp();
            break;
        case IDC_NEW_SCENES_GET:
            self->onGetScene();
            break;
        default:
            break;
        }
        return FALSE;
    case fetchResultMessage:
        if (self->listResultPending_)
            self->listResultPending_ = false;
        else
            self->refreshAfterDownload(static_cast<int>(wParam));
        // Handled here: the number is also DM_SETDEFID, which would make the result code the
        // default button.
        return TRUE;
    case WM_DESTROY:
        self->window = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

std::vector<KitString> NewScenesDialog::installed() const {
    std::vector<KitString> paths;
    if (!director) return paths;
    const int count = director->sceneCount();
    for (int i = 0; i < count; ++i) paths.push_back(director->sceneName(i));
    return paths;
}

std::vector<KitString> NewScenesDialog::scanInstalled() {
    if (director) director->scanScenes(KitString());
    return installed();
}

void NewScenesDialog::onInitDialog() {
    const KitString caption = KitString("New 3D Content from ") + updateServerHost() + "...!";
    SetWindowTextA(window, caption.c_str());
    const std::vector<KitString> scenes = scanInstalled();
    offered.clear();

    SceneFetch fetch;
    fetch.setupFetch(sceneListFileName, KitString(), instance, window);
    fetch.setListMode(1);
    fetch.setStallLimit(stallLimitMs);
    // Set before runFetch, because the modal loop in there may already deliver the result message
    // to this window.
    listResultPending_ = true;  // shown here, at once
    const int result = runFetch(fetch);
    const int shown = listFetchShown(result, fetch.serverAsked());
    // After a failed fetch the offered lines stay empty, so fillList shows the problem lines
    // alone.
    if (shown == fetchDone) offered.take(fetch.response(), scenes);
    fillList(shown);

    setSmallIcon(window, instance, IDI_CONFIG_ICON);
}

void NewScenesDialog::fillList(int result, const KitString& selectFile) {
    HWND list = GetDlgItem(window, IDC_NEW_SCENES_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // The items must keep this order in the list box, since onGetScene turns an item index back
    // into an offered line by subtracting firstLineItem_.
    for (const KitString& item : offered.listBoxItems(result, firstLineItem_))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (firstLineItem_ < 0) return;
    const int line = offered.lineOf(selectFile);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(firstLineItem_ + (line < 0 ? 0 : line)), 0);
}

void NewScenesDialog::refreshAfterDownload(int result) {
    offered.dropInstalled(scanInstalled());
    fillList(downloadShown(result), fetchedFile_);
}

int NewScenesDialog::runFetch(SceneFetch& fetch) {
    // Points at a local of the caller, so it is cleared before that object goes.
    running_ = &fetch;
    const int result = fetch.showFetchDialog();
    running_ = nullptr;
    return result;
}

void NewScenesDialog::onGetScene() {
    // Only a line of the offered scenes can be fetched, never a status line.
    if (firstLineItem_ < 0) return;
    const LRESULT selection = SendDlgItemMessageA(window, IDC_NEW_SCENES_LIST, LB_GETCURSEL, 0, 0);
    // No selection (LB_ERR, -1) or a problem line gives a negative index, for which fileAt returns
    // an empty name: item 1 with firstLineItem_ 2 gives -1.
    const KitString file = offered.fileAt(static_cast<int>(selection) - firstLineItem_);
    if (file.isEmpty()) return;
    // Stored before the download runs, because refreshAfterDownload reads it to select the same
    // line again.
    fetchedFile_ = file;
    SceneFetch fetch;
    fetch.setupFetch(file, firstSceneFolder(installed()), instance, window);
    fetch.setSizeBound(sizeBound);
    fetch.setStallLimit(stallLimitMs);
    runFetch(fetch);
}

void NewScenesDialog::onHelp() { openHelpPage(helpPath, KitString()); }
