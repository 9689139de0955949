/*
 * Keeps a download's shared state alive by counting its holders, and lets a cancel and a result
 * exclude each other under one lock.
 */
#include "saver/fetch/FetchJob.h"

// The event is manual-reset and starts unsignalled, so once set it stays set until it is reset.
FetchJob::FetchJob() : settled(CreateEventA(nullptr, TRUE, FALSE, nullptr)) { InitializeCriticalSection(&lock); }

FetchJob::~FetchJob() {
    if (thread) CloseHandle(thread);
    if (settled) CloseHandle(settled);
    DeleteCriticalSection(&lock);
}

void holdJob(FetchJob& job) { InterlockedIncrement(&job.holders); }

void releaseJob(FetchJob* job) {
    if (InterlockedDecrement(&job->holders) == 0) delete job;
}

bool isCancelled(FetchJob& job) {
    JobLock hold(job);
    return job.cancelled;
}

bool stopJob(FetchJob& job) {
    JobLock hold(job);
    if (job.resultPosted || job.installed) return false;
    job.cancelled = true;
    return true;
}

void reportResult(FetchJob& job, int result) {
    // The first result stands; a later call posts nothing to the owner.
    if (job.reported) return;
    job.reported = true;
    job.reportedResult = result;
    if (job.owner) PostMessageA(job.owner, fetchResultMessage, static_cast<WPARAM>(result), 0);
}
