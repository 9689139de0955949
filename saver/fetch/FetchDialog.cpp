/*
 * Runs the modal dialog of one download and carries news between its thread and the worker.
 * Opening it stores the job and the window handle before the worker starts. The worker then posts
 * control messages, texts and at last a result, which is passed to the owner and closes the
 * dialog. Those posts are made under the job's lock after a check for a cancel and a live window,
 * so a cancel and a posted result cannot both take effect.
 */
#include "saver/fetch/FetchDialog.h"

#include <commctrl.h>

#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/FetchJob.h"
#include "saver/fetch/FetchWorker.h"

namespace {

// Posted by the worker to the dialog when the size or rate texts changed.
constexpr UINT fetchTextsMessage = WM_APP + 17;

// The dialog's Cancel. A download that already has its result ends with it a moment later.
void cancelFetch(FetchJob& job, HWND dialog) {
    // False means that the result is posted or a file has its name; the dialog then stays open
    // until fetchResultMessage closes it.
    if (!stopJob(job)) return;
    reportResult(job, fetchCancelled);
    EndDialog(dialog, fetchCancelled);
}

void showTexts(FetchJob& job, HWND dialog) {
    std::string size, rate;
    {
        // Copying lets the lock go before the controls are set, so the worker does not wait while
        // they redraw.
        JobLock hold(job);
        size = job.sizeText;
        rate = job.rateText;
    }
    if (!size.empty()) SetDlgItemTextA(dialog, IDC_FETCH_SIZE, size.c_str());
    if (!rate.empty()) SetDlgItemTextA(dialog, IDC_FETCH_RATE, rate.c_str());
}

INT_PTR CALLBACK fetchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        FetchJob& job = *reinterpret_cast<FetchJob*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        {
            JobLock hold(job);
            // Must come before the worker starts: the posting functions drop whatever they are
            // given while this is null.
            job.dialog = dialog;
        }
        const std::string caption = "Retrieving Scene from " + updateServerHost().str() + "...";
        SetWindowTextA(dialog, caption.c_str());
        SetDlgItemTextA(dialog, IDC_FETCH_NAME, shownFileName(job.target.file).c_str());
        if (!startFetchWorker(job)) {
            // Without a worker no result message would ever come, so the dialog reports the
            // failure and ends itself.
            reportResult(job, fetchFailed);
            EndDialog(dialog, fetchFailed);
        }
        return TRUE;
    }
    // Still null for messages that arrive before WM_INITDIALOG.
    FetchJob* job = reinterpret_cast<FetchJob*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!job) return FALSE;
    switch (message) {
    case WM_ACTIVATE:
        UpdateWindow(dialog);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) cancelFetch(*job, dialog);
        return FALSE;
    case fetchTextsMessage:
        showTexts(*job, dialog);
        return FALSE;
    case fetchResultMessage:
        reportResult(*job, static_cast<int>(wParam));
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
        return TRUE;  // not DM_SETDEFID, which shares the number
    case WM_DESTROY: {
        JobLock hold(*job);
        // The posting functions hold the same lock, so none of them can use the handle after this.
        job->dialog = nullptr;
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

void runFetchDialog(FetchJob& job) {
    InitCommonControls();  // the progress bar's class, before the dialog makes its controls
    DialogBoxParamA(job.instance, MAKEINTRESOURCEA(IDD_FETCH_PROGRESS), job.owner ? job.owner : GetActiveWindow(),
                    fetchDialogProc, reinterpret_cast<LPARAM>(&job));
}

void postToFetchControl(FetchJob& job, int control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting does not wait for the dialog's thread; a send under this lock could deadlock with
    // WM_DESTROY, which takes it too.
    JobLock hold(job);
    if (job.cancelled || !job.dialog) return;
    PostMessageA(GetDlgItem(job.dialog, control), message, wParam, lParam);
}

void showFetchTexts(FetchJob& job, const std::string* size, const std::string* rate) {
    JobLock hold(job);
    if (job.cancelled || !job.dialog) return;
    if (size) job.sizeText = *size;
    if (rate) job.rateText = *rate;
    // The message carries no text: showTexts reads whatever is newest when it runs.
    PostMessageA(job.dialog, fetchTextsMessage, 0, 0);
}

void postFetchResult(FetchJob& job, int result) {
    JobLock hold(job);
    if (result != fetchDone) job.response.clear();
    job.result = result;
    if (!job.cancelled && job.dialog) PostMessageA(job.dialog, fetchResultMessage, static_cast<WPARAM>(result), 0);
    job.resultPosted = true;
}
