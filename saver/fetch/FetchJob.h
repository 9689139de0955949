// FetchJob: the state of one download, shared by its progress dialog (the user-interface thread)
// and its worker, and freed by whichever of them lets go last. A cancelled worker may still run for
// a moment, but it touches nothing the dialog or a later download uses, writes nothing more and
// posts nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "saver/fetch/FetchRules.h"
#include "saver/fetch/SceneFetch.h"

struct FetchJob {
    FetchJob();
    ~FetchJob();
    FetchJob(const FetchJob&) = delete;
    FetchJob& operator=(const FetchJob&) = delete;

    volatile LONG holders = 1;

    // Filled by the user-interface thread before the worker starts.
    FetchTarget target;
    bool serverValid = true;  // the update server setting names a host (and a valid port)
    std::string targetFolder;
    bool listMode = false;
    std::uint64_t sizeBound = maxSceneFileBytes;
    std::uint32_t stallLimitMs = fetchStallLimitMs;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    HANDLE thread = nullptr;  // the worker, once started
    // Set while the worker holds nothing that the dialog must wait for: while it looks up a name
    // (which nothing can cut short; it then leaves without a trace) and once it has ended.
    HANDLE settled = nullptr;

    // Shared, guarded by `lock`.
    CRITICAL_SECTION lock;
    HWND dialog = nullptr;  // null once the dialog is gone
    bool cancelled = false;
    bool installed = false;  // a file got its name in the folder: Cancel no longer stops the download
    bool resultPosted = false;
    bool serverAsked = false;
    std::string sizeText;
    std::string rateText;

    // The worker's alone until it has posted its result.
    std::string response;
    int result = fetchDone;

    // The user-interface thread's: the result passed on to the owner, once.
    bool reported = false;
    int reportedResult = fetchDone;
};

void holdJob(FetchJob& job);
// Deletes the job at the last release.
void releaseJob(FetchJob* job);

class JobLock {
public:
    explicit JobLock(FetchJob& job) : job_(job) { EnterCriticalSection(&job_.lock); }
    ~JobLock() { LeaveCriticalSection(&job_.lock); }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

private:
    FetchJob& job_;
};

bool isCancelled(FetchJob& job);

// Stops a download: its worker is told to write, name and post nothing more; it deletes its files
// within a slice of its current wait. A download that has posted its result or named its file is
// not stopped: false.
bool stopJob(FetchJob& job);

// User-interface thread: passes a result on to the owner, once.
void reportResult(FetchJob& job, int result);
