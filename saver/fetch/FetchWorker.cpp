#include "saver/fetch/FetchWorker.h"

#include <windows.h>
#include <winsock.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <process.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/seams/DirectorySeam.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/FetchConnection.h"
#include "saver/fetch/FetchDialog.h"
#include "saver/fetch/FetchJob.h"
#include "saver/fetch/FetchRules.h"
#include "saver/fetch/GzipUnpacker.h"
#include "saver/fetch/TemporaryFile.h"

namespace {

constexpr int receiveBytes = 8192;
constexpr DWORD unpackBytes = 16384;
constexpr DWORD rateIntervalMs = 1000;
// How long a closing dialog, or the end of the program, waits for a stopped worker to clean up. A
// worker stops within a slice of its network wait or an unpacked piece; this bounds a disk that
// does not answer.
constexpr DWORD workerCleanupMs = 5000;

// The download workers of the process: how many run, and an event set while none of them holds
// anything (each has ended or is looking up a name).
class Workers {
public:
    Workers() : idle_(CreateEventA(nullptr, TRUE, TRUE, nullptr)) { InitializeCriticalSection(&lock_); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void started() { change(+1, +1); }
    void ended() { change(-1, -1); }
    void lookupBegins() { change(0, -1); }
    void lookupEnds() { change(0, +1); }
    long running() {
        EnterCriticalSection(&lock_);
        const long count = running_;
        LeaveCriticalSection(&lock_);
        return count;
    }
    bool waitIdle(DWORD ms) { return WaitForSingleObject(idle_, ms) == WAIT_OBJECT_0; }

private:
    void change(long running, long holding) {
        EnterCriticalSection(&lock_);
        running_ += running;
        holding_ += holding;
        if (holding_ == 0)
            SetEvent(idle_);
        else
            ResetEvent(idle_);
        LeaveCriticalSection(&lock_);
    }
    CRITICAL_SECTION lock_;
    HANDLE idle_;
    long running_ = 0;
    long holding_ = 0;
};

// Never destroyed: a worker may still end while the program's own objects go.
Workers& workers() {
    static Workers* all = new Workers;
    return *all;
}

void errorLine(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

struct Proxy {
    bool used = false;
    std::string host;
    int port = defaultServerPort;
};

// The proxy of the system's Internet Settings, when it is enabled and names one for HTTP.
Proxy readProxySettings() {
    Proxy proxy;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return proxy;
    unsigned char buffer[1000] = {};
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, "ProxyEnable", nullptr, nullptr, buffer, &size) == ERROR_SUCCESS && size >= 4 &&
        buffer[0] == 1 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0) {
        char server[1001] = {};
        size = sizeof server - 1;
        if (RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, reinterpret_cast<BYTE*>(server), &size) ==
            ERROR_SUCCESS)
            proxy.used = parseProxyServer(std::string(server, size), proxy.host, proxy.port);
    }
    RegCloseKey(key);
    return proxy;
}

// Looks up a host. Nothing cuts a lookup short, so the dialog and the end of the program do not wait
// for it: the worker holds no file while it looks, and leaves at once when it was cancelled meanwhile.
bool lookUp(FetchJob& job, const std::string& name, in_addr& address) {
    SetEvent(job.settled);
    workers().lookupBegins();
    const bool found = lookUpHost(name, address);
    workers().lookupEnds();
    ResetEvent(job.settled);
    return found;
}

// The result of a network wait that did not end well, with its line on the error stream.
int failedWait(FetchConnection::End end, const char* line) {
    if (end == FetchConnection::End::stopped) return fetchCancelled;
    errorLine(end == FetchConnection::End::stalled ? "timed out\n" : line);
    return fetchFailed;
}

// Shows the progress of the body and, every second, the rate.
class Progress {
public:
    explicit Progress(FetchJob& job) : job_(job), rateStart_(timeGetTime()) {}

    void length(std::uint64_t bytes) {
        const std::string text = sizeText(bytes);
        showFetchTexts(job_, &text, nullptr);
        wide_ = bytes > 0x7fffffffu;
        postToFetchControl(job_, IDC_FETCH_PROGRESS, PBM_SETRANGE32, 0,
                           static_cast<LPARAM>(wide_ ? bytes >> 10 : bytes));
    }
    void received(std::uint64_t total) {
        postToFetchControl(job_, IDC_FETCH_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(wide_ ? total >> 10 : total), 0);
        const DWORD now = timeGetTime();
        if (now - rateStart_ < rateIntervalMs) return;
        const std::string text = rateText(total - rateTotal_, now - rateStart_);
        showFetchTexts(job_, nullptr, &text);
        rateStart_ = now;
        rateTotal_ = total;
    }

private:
    FetchJob& job_;
    bool wide_ = false;  // a length beyond the progress bar's range counts in KiB
    DWORD rateStart_;
    std::uint64_t rateTotal_ = 0;
};

// One GET of the job's target: fetchDone with the body taken (in list mode into `response`, else
// into `body`, made at the first body bytes), fetchRedirected with the Location in `response`,
// fetchCancelled or fetchFailed.
int httpGet(FetchJob& job, const Proxy& proxy, TemporaryFile* body) {
    if (!isRequestableTarget(job.target)) {
        errorLine("refused request\n");
        return fetchFailed;
    }
    const std::string request = composeRequest(job.target, proxy.used);
    in_addr address = {};
    const bool found = lookUp(job, proxy.used ? proxy.host : job.target.host, address);
    if (isCancelled(job)) return fetchCancelled;
    if (!found) {
        errorLine("gethostbyname()\n");
        return fetchFailed;
    }
    FetchConnection connection([&job] { return isCancelled(job); }, job.stallLimitMs);
    if (!connection.open()) {
        errorLine("socket()\n");
        return fetchFailed;
    }
    FetchConnection::End end = connection.connect(address, proxy.used ? proxy.port : job.target.port);
    if (end != FetchConnection::End::ok) return failedWait(end, "connect()\n");
    end = connection.send(request);
    if (end != FetchConnection::End::ok) return failedWait(end, "send()\n");

    ReplyReader reader(job.listMode ? maxListBytes : job.sizeBound, needsContentLength(job.target.file, job.listMode));
    Progress progress(job);
    bool lengthShown = false;
    std::string list;
    std::string piece(receiveBytes, '\0');
    int result = fetchFailed;
    for (;;) {
        int n = 0;
        end = connection.receive(&piece[0], receiveBytes, n);
        if (end != FetchConnection::End::ok) {
            result = failedWait(end, "recv() error\n");
            break;
        }
        const char* bodyBytes = nullptr;
        std::size_t bodySize = 0;
        const ReplyReader::Step step =
            n == 0 ? reader.closed() : reader.feed(piece.data(), static_cast<std::size_t>(n), bodyBytes, bodySize);
        if (reader.headerDone() && !lengthShown && step != ReplyReader::Step::redirect &&
            step != ReplyReader::Step::failed) {
            lengthShown = true;
            if (reader.header().length == ReplyHeader::Length::valid) progress.length(reader.header().contentLength);
        }
        if (bodySize > 0) {
            if (job.listMode) {
                list.append(bodyBytes, bodySize);
            } else if ((!body->made() && !body->create()) || !body->write(bodyBytes, bodySize)) {
                errorLine("write error\n");
                break;
            }
            progress.received(reader.bodyReceived());
        }
        if (step == ReplyReader::Step::more) continue;
        if (step == ReplyReader::Step::redirect) {
            job.response = reader.header().location;
            result = fetchRedirected;
        } else if (step == ReplyReader::Step::done) {
            result = fetchDone;
        } else {
            errorLine("bad reply\n");
        }
        break;
    }
    if (result != fetchDone) return result;
    if (job.listMode) {
        job.response = list;
    } else if (!body->close()) {
        errorLine("write error\n");
        return fetchFailed;
    } else if (!body->made() && reader.header().length != ReplyHeader::Length::valid) {
        // Only a stated length of 0 makes an empty body whole; a ".gz" without one has no trailer.
        errorLine("bad reply\n");
        return fetchFailed;
    }
    return fetchDone;
}

// A file opened for reading, closed as it goes.
class InputFile {
public:
    explicit InputFile(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
    ~InputFile() {
        if (opened()) CloseHandle(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool opened() const { return file_ != INVALID_HANDLE_VALUE; }
    // The next piece; 0 bytes at the end. False on a read error.
    bool read(char* buffer, DWORD capacity, DWORD& got) {
        return ReadFile(file_, buffer, capacity, &got, nullptr) != 0;
    }

private:
    HANDLE file_;
};

enum class Unpacked { whole, cancelled, tooLarge, broken };

// Unpacks a complete ".gz" download into a temporary file of its scene, a piece at a time, stopping
// at a Cancel and before the scene outgrows the size bound. Whole only when the data ends right
// after a gzip trailer that matched what it unpacked to.
Unpacked unpackGz(FetchJob& job, const std::string& input, TemporaryFile& output) {
    InputFile in(input);
    if (!in.opened()) {
        std::fprintf(stderr, "%s: can't gzopen %s\n", "", input.c_str());
        return Unpacked::broken;
    }
    if (!output.create()) {
        std::perror((job.targetFolder + unpackedName(job.target.file)).c_str());
        return Unpacked::broken;
    }
    GzipUnpacker unpacker;
    std::string packed(unpackBytes, '\0');
    std::string unpacked(unpackBytes, '\0');
    std::uint64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!in.read(&packed[0], unpackBytes, got)) return Unpacked::broken;
        if (got == 0) break;
        unpacker.give(packed.data(), got);
        for (GzipUnpacker::Step step = GzipUnpacker::Step::output; step == GzipUnpacker::Step::output;) {
            if (isCancelled(job)) return Unpacked::cancelled;
            std::size_t produced = 0;
            step = unpacker.unpack(&unpacked[0], unpacked.size(), produced);
            total += produced;
            if (total > job.sizeBound) return Unpacked::tooLarge;
            if (step == GzipUnpacker::Step::broken || !output.write(unpacked.data(), produced)) return Unpacked::broken;
        }
    }
    return unpacker.endedWhole() && output.close() ? Unpacked::whole : Unpacked::broken;
}

// Gives a complete file of the download its name, unless the download was cancelled; from then on
// Cancel no longer stops it. fetchDone, fetchCancelled or fetchFailed (the name is taken).
int install(FetchJob& job, TemporaryFile& file) {
    JobLock hold(job);
    if (job.cancelled) return fetchCancelled;
    if (!file.giveName()) {
        errorLine("file exists\n");
        return fetchFailed;
    }
    job.installed = true;
    return fetchDone;
}

// Gives a complete file-mode download its place in the folder: a plain scene its name, a ".gz"
// download unpacked into the name without ".gz". A ".gz" that does not unpack whole leaves nothing
// (its body included), so that the same Get can succeed later.
int installDownload(FetchJob& job, TemporaryFile& body) {
    if (!body.made()) return fetchDone;  // a stated length of 0: nothing is written
    const std::string& file = job.target.file;
    if (!isGzipName(file)) return install(job, body);
    TemporaryFile scene(job.targetFolder, unpackedName(file));
    switch (unpackGz(job, body.path(), scene)) {
    case Unpacked::whole:
        return install(job, scene);
    case Unpacked::cancelled:
        return fetchCancelled;
    case Unpacked::tooLarge:
        errorLine("too large\n");
        return fetchFailed;
    case Unpacked::broken:
    default:
        std::fprintf(stderr, "%s: can't unpack %s\n", "", body.path().c_str());
        return fetchFailed;
    }
}

// The names the download would write must not name anything in the folder already.
bool refusesTakenName(const FetchJob& job, const std::string& file) {
    if (job.listMode || !wouldReplaceEntry(directoryLister().findEntries(job.targetFolder + "*"), file)) return false;
    errorLine("file exists\n");
    return true;
}

int runDownload(FetchJob& job) {
    const FetchTarget& target = job.target;
    if (target.file.empty() || (!job.listMode && job.targetFolder.empty()) || target.path.empty() ||
        target.host.empty())
        return fetchDone;  // nothing to fetch
    if (!job.serverValid) {
        errorLine("bad update server\n");
        return fetchFailed;
    }
    // A name from the server's list must stay a plain scene file name inside the folder.
    if (!job.listMode && !isPlainSceneName(target.file)) {
        errorLine("refused file name\n");
        return fetchFailed;
    }
    if (refusesTakenName(job, target.file)) return fetchFailed;
    {
        JobLock hold(job);
        job.serverAsked = true;
    }
    WSADATA data = {};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return fetchFailed;
    int result = fetchFailed;
    std::unique_ptr<TemporaryFile> body;
    if (data.wVersion != MAKEWORD(1, 1)) {
        errorLine("\nWinSock version not supported\n");
    } else {
        const Proxy proxy = readProxySettings();
        if (!job.listMode) body.reset(new TemporaryFile(job.targetFolder, target.file));
        result = httpGet(job, proxy, body.get());
        if (result == fetchRedirected) {
            FetchTarget next = job.target;
            if (applyLocation(job.response, next)) {
                if (!job.listMode && !isPlainSceneName(next.file)) {
                    errorLine("refused file name\n");
                    result = fetchFailed;
                } else if (refusesTakenName(job, next.file)) {
                    result = fetchFailed;
                } else {
                    job.target = next;
                    job.response.clear();
                    if (!job.listMode) body.reset(new TemporaryFile(job.targetFolder, next.file));
                    result = httpGet(job, proxy, body.get());
                }
            }
        }
    }
    WSACleanup();
    if (result == fetchDone && !job.listMode) result = installDownload(job, *body);
    return result;  // what the download wrote and did not name is deleted as `body` goes
}

unsigned __stdcall fetchThread(void* parameter) {
    FetchJob* job = static_cast<FetchJob*>(parameter);
    postFetchResult(*job, runDownload(*job));  // every file it did not name is gone by now
    workers().ended();
    SetEvent(job->settled);
    releaseJob(job);
    return 0;
}

}  // namespace

bool startFetchWorker(FetchJob& job) {
    holdJob(job);
    workers().started();
    unsigned id = 0;
    const uintptr_t thread = _beginthreadex(nullptr, 0, fetchThread, &job, 0, &id);
    if (thread == 0) {
        workers().ended();
        releaseJob(&job);
        return false;
    }
    job.thread = reinterpret_cast<HANDLE>(thread);
    return true;
}

void waitUntilSettled(FetchJob& job) {
    if (job.thread) WaitForSingleObject(job.settled, workerCleanupMs);
}

long runningFetchWorkers() { return workers().running(); }

bool waitForFetchWorkers() { return workers().waitIdle(workerCleanupMs); }
