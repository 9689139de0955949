#include "saver/fetch/SceneFetch.h"

#include <string>

#include "saver/fetch/FetchDialog.h"
#include "saver/fetch/FetchJob.h"
#include "saver/fetch/FetchRules.h"
#include "saver/fetch/FetchWorker.h"
#include "settings/SaverSettings.h"

namespace {

// The process's update server as set; the default until a program sets one.
std::string serverSetting = defaultUpdateServer;

}  // namespace

void setUpdateServer(const KitString& hostAndPort) { serverSetting = hostAndPort.str(); }

KitString updateServerHost() {
    std::string host;
    int port = defaultServerPort;
    if (!parseHostAndPort(serverSetting, host, port)) host = serverSetting.substr(0, serverSetting.find(':'));
    return KitString(host);
}

SceneFetch::~SceneFetch() { release(); }

void SceneFetch::release() {
    if (job_) releaseJob(job_);
    job_ = nullptr;
}

void SceneFetch::setupFetch(const KitString& fileName, const KitString& targetFolder, HINSTANCE instance, HWND owner) {
    release();
    job_ = new FetchJob;
    job_->owner = owner;
    job_->instance = instance;
    job_->target.file = fileName.str();
    job_->targetFolder = targetFolder.str();
    job_->listMode = false;
    job_->target.path = updatePath;
    job_->target.port = defaultServerPort;
    // An empty setting names no server (nothing is fetched); one that does not parse is an error.
    job_->target.host.clear();
    if (!serverSetting.empty()) {
        job_->serverValid = parseHostAndPort(serverSetting, job_->target.host, job_->target.port);
        if (!job_->serverValid) job_->target.host = serverSetting;
    }
}

void SceneFetch::setListMode(int listMode) {
    if (job_) job_->listMode = listMode != 0;
}

void SceneFetch::setSizeBound(std::uint64_t bytes) {
    if (job_ && bytes != 0) job_->sizeBound = bytes;
}

void SceneFetch::setStallLimit(std::uint32_t milliseconds) {
    if (job_ && milliseconds != 0) job_->stallLimitMs = milliseconds;
}

int SceneFetch::showFetchDialog() {
    if (!job_) return fetchDone;
    runFetchDialog(*job_);
    // However the dialog ended (a result, Cancel, its owner's or the program's end), a download still
    // running is stopped, and its worker gets a moment to delete its files.
    const bool stopped = stopJob(*job_);
    waitUntilSettled(*job_);
    if (!job_->reported) {
        int result = fetchFailed;  // without a worker the dialog could not be made: nothing was fetched
        if (job_->thread) {
            JobLock hold(*job_);
            result = stopped || !job_->resultPosted ? fetchCancelled : job_->result;
        }
        reportResult(*job_, result);
    }
    return job_->reportedResult;
}

void SceneFetch::cancel() {
    if (!job_) return;
    HWND dialog = nullptr;
    {
        JobLock hold(*job_);
        dialog = job_->dialog;
    }
    if (dialog)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
        stopJob(*job_);
}

bool SceneFetch::serverAsked() const {
    if (!job_) return false;
    JobLock hold(*job_);
    return job_->serverAsked;
}

KitString SceneFetch::response() const {
    if (!job_ || job_->reported == false) return KitString();
    JobLock hold(*job_);
    if (job_->cancelled || !job_->resultPosted || job_->result != fetchDone) return KitString();
    return KitString(job_->response);
}
