// The progress dialog of a download (template 114): the file's name, size, progress and rate, and
// Cancel. It starts the download's worker when it opens, ends when the worker posts its result (and
// passes it on to the owner) or at Cancel, which stops the download and reports it cancelled at
// once. The worker reaches the dialog only through the functions below, which do nothing once the
// download was cancelled or the dialog is gone.
#pragma once

#include <windows.h>

#include <string>

struct FetchJob;

// Runs the dialog modally (owner: the job's owner, or the active window when it has none).
void runFetchDialog(FetchJob& job);

// Worker: posts a message to a control of the dialog.
void postToFetchControl(FetchJob& job, int control, UINT message, WPARAM wParam, LPARAM lParam);
// Worker: shows a new size or rate text (null: unchanged).
void showFetchTexts(FetchJob& job, const std::string* size, const std::string* rate);
// Worker: posts the result to the dialog, unless the download was cancelled; from then on Cancel no
// longer stops it.
void postFetchResult(FetchJob& job, int result);
