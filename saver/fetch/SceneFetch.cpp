#include "saver/fetch/SceneFetch.h"

#include <windows.h>
#include <winsock.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <process.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/seams/DirectorySeam.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/FetchRules.h"
#include "settings/SaverSettings.h"

namespace {

// Posted by the worker to the dialog when the size or rate texts changed.
constexpr UINT fetchTextsMessage = WM_APP + 17;
constexpr int receiveBytes = 8192;
constexpr int unpackBytes = 16384;
constexpr DWORD rateIntervalMs = 1000;
// How long a closing dialog, or the end of the program, waits for a stopped worker to clean up. A
// worker that holds files stops within a receive or an unpacked piece; one that is still connecting
// holds none.
constexpr DWORD workerCleanupMs = 5000;

// The process's update server as set; the default until a program sets one.
std::string serverSetting = defaultUpdateServer;

// The download workers of the process: how many run, and an event set while none does.
class Workers {
public:
    Workers() : idle_(CreateEventA(nullptr, TRUE, TRUE, nullptr)) { InitializeCriticalSection(&lock_); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void started() { change(+1); }
    void ended() { change(-1); }
    long running() {
        EnterCriticalSection(&lock_);
        const long count = count_;
        LeaveCriticalSection(&lock_);
        return count;
    }
    bool waitIdle(DWORD ms) { return WaitForSingleObject(idle_, ms) == WAIT_OBJECT_0; }

private:
    void change(long by) {
        EnterCriticalSection(&lock_);
        count_ += by;
        if (count_ == 0)
            SetEvent(idle_);
        else
            ResetEvent(idle_);
        LeaveCriticalSection(&lock_);
    }
    CRITICAL_SECTION lock_;
    HANDLE idle_;
    long count_ = 0;
};

// Never destroyed: a worker may still end while the program's own objects go.
Workers& workers() {
    static Workers* all = new Workers;
    return *all;
}

// Tells the files of one download from those of any other, in this process and in others.
std::string nextDownloadTag() {
    static volatile LONG serial = 0;
    char tag[32];
    std::snprintf(tag, sizeof tag, "%lx-%ld", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<long>(InterlockedIncrement(&serial)));
    return tag;
}

void errorLine(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

// The state of one download. The user-interface thread fills the first group before the worker
// starts; the second group is shared and guarded by `lock`; the worker alone writes `response` and
// `result` until it has posted its result.
struct FetchJob {
    FetchJob() { InitializeCriticalSection(&lock); }
    ~FetchJob() {
        if (thread) CloseHandle(thread);
        DeleteCriticalSection(&lock);
    }
    FetchJob(const FetchJob&) = delete;
    FetchJob& operator=(const FetchJob&) = delete;

    volatile LONG holders = 1;

    FetchTarget target;
    bool serverValid = true;  // the update server setting names a host (and a valid port)
    std::string targetFolder;
    bool listMode = false;
    std::uint64_t sizeBound = maxSceneFileBytes;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    HANDLE thread = nullptr;  // the worker, once started

    CRITICAL_SECTION lock;
    HWND dialog = nullptr;  // null once the dialog is gone
    bool cancelled = false;
    bool installed = false;  // a file got its name in the folder: Cancel no longer stops the download
    bool resultPosted = false;
    bool serverAsked = false;
    SOCKET socket = INVALID_SOCKET;
    std::string sizeText;
    std::string rateText;

    std::string response;
    int result = fetchDone;

    // User-interface thread: the result passed on to the owner, once.
    bool reported = false;
    int reportedResult = fetchDone;
};

namespace {

void holdJob(FetchJob* job) { InterlockedIncrement(&job->holders); }

void releaseJob(FetchJob* job) {
    if (InterlockedDecrement(&job->holders) == 0) delete job;
}

class Locked {
public:
    explicit Locked(FetchJob& job) : job_(job) { EnterCriticalSection(&job_.lock); }
    ~Locked() { LeaveCriticalSection(&job_.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    FetchJob& job_;
};

bool isCancelled(FetchJob& job) {
    Locked hold(job);
    return job.cancelled;
}

// Posts to a control of the dialog while the download is still shown.
void postToControl(FetchJob& job, int control, UINT message, WPARAM wParam, LPARAM lParam) {
    Locked hold(job);
    if (job.cancelled || !job.dialog) return;
    PostMessageA(GetDlgItem(job.dialog, control), message, wParam, lParam);
}

void showTexts(FetchJob& job, const std::string* size, const std::string* rate) {
    Locked hold(job);
    if (job.cancelled || !job.dialog) return;
    if (size) job.sizeText = *size;
    if (rate) job.rateText = *rate;
    PostMessageA(job.dialog, fetchTextsMessage, 0, 0);
}

// Closes the download's socket. Only the worker closes it: a handle closed from another thread could be
// given to a new socket while the worker still receives on it.
void closeSocket(FetchJob& job) {
    Locked hold(job);
    if (job.socket != INVALID_SOCKET) closesocket(job.socket);
    job.socket = INVALID_SOCKET;
}

// The proxy of the system's Internet Settings, when it is enabled and names one for HTTP.
bool readProxySettings(std::string& host, int& port) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    unsigned char buffer[1000] = {};
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, "ProxyEnable", nullptr, nullptr, buffer, &size) == ERROR_SUCCESS && size >= 4 &&
        buffer[0] == 1 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0) {
        char server[1001] = {};
        size = sizeof server - 1;
        if (RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, reinterpret_cast<BYTE*>(server), &size) ==
            ERROR_SUCCESS)
            found = parseProxyServer(std::string(server, size), host, port);
    }
    RegCloseKey(key);
    return found;
}

// The first address of a host: a dotted address as it is, any other name looked up.
bool resolveHost(const std::string& name, in_addr& address) {
    const unsigned long dotted = inet_addr(name.c_str());
    if (dotted != INADDR_NONE) {
        address.s_addr = dotted;
        return true;
    }
    const hostent* entry = gethostbyname(name.c_str());
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0]) return false;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    return true;
}

// A file of one download in the target folder, under a temporary name of its own. It is made new,
// so it never opens a file that was there, and deleted as it goes unless it got its final name.
class TemporaryFile {
public:
    TemporaryFile(const std::string& folder, const std::string& name) : folder_(folder), name_(name) {}
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

    bool create() {
        // A name left by a download of an earlier run is passed over, never reused.
        for (int attempt = 0; attempt < 8 && !made(); ++attempt) {
            const std::string path = folder_ + partName(name_, nextDownloadTag());
            file_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE)
                path_ = path;
            else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        return made();
    }
    // Every piece goes to the system at once.
    bool write(const char* data, std::size_t size) {
        DWORD written = 0;
        return file_ != INVALID_HANDLE_VALUE && WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) &&
               written == size;
    }
    bool close() {
        if (file_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        return closed;
    }
    // Gives the closed file its name in the folder; false (the file stays temporary) when the name
    // names an entry already: the system's move replaces nothing.
    bool giveName(const std::string& name) {
        if (file_ != INVALID_HANDLE_VALUE || !made() || !MoveFileA(path_.c_str(), (folder_ + name).c_str()))
            return false;
        path_.clear();
        return true;
    }
    void discard() {
        close();
        if (made()) DeleteFileA(path_.c_str());
        path_.clear();
    }

private:
    std::string folder_;
    std::string name_;
    std::string path_;  // empty until made, and again once named or deleted
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Gives a complete file of the download its name, unless the download was cancelled; from then on
// Cancel no longer stops it. fetchDone, fetchCancelled or fetchFailed (the name is taken).
int install(FetchJob& job, TemporaryFile& file, const std::string& name) {
    Locked hold(job);
    if (job.cancelled) return fetchCancelled;
    if (!file.giveName(name)) {
        errorLine("file exists\n");
        return fetchFailed;
    }
    job.installed = true;
    return fetchDone;
}

// One GET of the job's target: fetchDone with the body taken (in list mode into `response`, else
// into `body`, made at the first body bytes), fetchRedirected with the Location in `response`,
// fetchCancelled or fetchFailed.
int httpGet(FetchJob& job, bool throughProxy, const std::string& proxyHost, int proxyPort, TemporaryFile* body) {
    if (!isRequestableTarget(job.target)) {
        errorLine("refused request\n");
        return fetchFailed;
    }
    const std::string request = composeRequest(job.target, throughProxy);
    in_addr address = {};
    if (!resolveHost(throughProxy ? proxyHost : job.target.host, address)) {
        errorLine("gethostbyname()\n");
        return fetchFailed;
    }
    SOCKET s = INVALID_SOCKET;
    {
        Locked hold(job);
        if (job.cancelled) return fetchCancelled;
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        job.socket = s;
    }
    if (s == INVALID_SOCKET) {
        errorLine("socket()\n");
        return fetchFailed;
    }
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(throughProxy ? proxyPort : job.target.port));
    peer.sin_addr = address;
    if (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        closeSocket(job);
        if (isCancelled(job)) return fetchCancelled;
        errorLine("connect()\n");
        return fetchFailed;
    }
    if (isCancelled(job)) {  // cancelled while connecting: a shutdown before the connection stops nothing
        closeSocket(job);
        return fetchCancelled;
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n == SOCKET_ERROR || n == 0) {
            closeSocket(job);
            if (isCancelled(job)) return fetchCancelled;
            errorLine("send()\n");
            return fetchFailed;
        }
        sent += static_cast<std::size_t>(n);
    }

    ReplyReader reader(job.listMode ? maxListBytes : job.sizeBound);
    std::string list;
    bool sizeShown = false;
    bool wide = false;  // a length beyond the progress bar's range counts in KiB
    DWORD rateStart = timeGetTime();
    std::uint64_t rateTotal = 0;
    int result = fetchFailed;
    std::string piece(receiveBytes, '\0');
    for (;;) {
        const int n = recv(s, &piece[0], receiveBytes, 0);
        if (isCancelled(job)) {
            result = fetchCancelled;
            break;
        }
        if (n == SOCKET_ERROR) {
            errorLine("recv() error\n");
            break;
        }
        const char* bodyBytes = nullptr;
        std::size_t bodySize = 0;
        const ReplyReader::Step step =
            n == 0 ? reader.closed() : reader.feed(piece.data(), static_cast<std::size_t>(n), bodyBytes, bodySize);
        if (reader.headerDone() && !sizeShown && step != ReplyReader::Step::redirect &&
            step != ReplyReader::Step::failed) {
            sizeShown = true;
            if (reader.header().length == ReplyHeader::Length::valid) {
                const std::uint64_t length = reader.header().contentLength;
                const std::string text = sizeText(length);
                showTexts(job, &text, nullptr);
                wide = length > 0x7fffffffu;
                postToControl(job, IDC_FETCH_PROGRESS, PBM_SETRANGE32, 0,
                              static_cast<LPARAM>(wide ? length >> 10 : length));
            }
        }
        if (bodySize > 0) {
            if (job.listMode) {
                list.append(bodyBytes, bodySize);
            } else if ((!body->made() && !body->create()) || !body->write(bodyBytes, bodySize)) {
                errorLine("write error\n");
                break;
            }
            const std::uint64_t total = reader.bodyReceived();
            postToControl(job, IDC_FETCH_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(wide ? total >> 10 : total), 0);
            const DWORD now = timeGetTime();
            if (now - rateStart >= rateIntervalMs) {
                const std::string text = rateText(total - rateTotal, now - rateStart);
                showTexts(job, nullptr, &text);
                rateStart = now;
                rateTotal = total;
            }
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
    closeSocket(job);
    if (result == fetchDone) {
        if (job.listMode) {
            job.response = list;
        } else if (!body->close()) {
            errorLine("write error\n");
            result = fetchFailed;
        }
    }
    return result;
}

enum class Unpacked { whole, cancelled, tooLarge, broken };

// Unpacks a complete ".gz" download into a temporary file of the download, a piece at a time,
// stopping at a Cancel and before the unpacked data outgrows the size bound. The output is kept only
// when whole.
Unpacked unpackGz(FetchJob& job, const std::string& input, TemporaryFile& output) {
    gzFile in = gzopen(input.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "%s: can't gzopen %s\n", "", input.c_str());
        return Unpacked::broken;
    }
    if (!output.create()) {
        std::perror((job.targetFolder + unpackedName(job.target.file)).c_str());
        gzclose(in);
        return Unpacked::broken;
    }
    std::string buffer(unpackBytes, '\0');
    std::uint64_t total = 0;
    Unpacked end = Unpacked::whole;
    for (;;) {
        if (isCancelled(job)) {
            end = Unpacked::cancelled;
            break;
        }
        const int n = gzread(in, &buffer[0], unpackBytes);
        if (n == 0) break;
        if (n < 0) {
            end = Unpacked::broken;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (total > job.sizeBound) {
            end = Unpacked::tooLarge;
            break;
        }
        if (!output.write(buffer.data(), static_cast<std::size_t>(n))) {
            end = Unpacked::broken;
            break;
        }
    }
    int gzError = Z_OK;
    gzerror(in, &gzError);
    const bool wasGzip = gzdirect(in) == 0;
    const bool inClosed = gzclose(in) == Z_OK;
    const bool outClosed = output.close();
    if (end == Unpacked::whole && !(gzError == Z_OK && wasGzip && inClosed && outClosed)) end = Unpacked::broken;
    if (end != Unpacked::whole) output.discard();
    if (end == Unpacked::broken) std::fprintf(stderr, "%s: can't unpack %s\n", "", input.c_str());
    if (end == Unpacked::tooLarge) errorLine("too large\n");
    return end;
}

// Gives a complete file-mode download its place in the folder: a plain scene its name, a ".gz"
// download unpacked into the name without ".gz". A ".gz" that does not unpack stays in place under
// its own name (when that is free); one cancelled or too large for the bound leaves nothing.
int installDownload(FetchJob& job, TemporaryFile& body) {
    if (!body.made()) return fetchDone;  // no body bytes: nothing is written
    const std::string& file = job.target.file;
    if (!isGzipName(file)) return install(job, body, file);
    TemporaryFile scene(job.targetFolder, unpackedName(file));
    switch (unpackGz(job, body.path(), scene)) {
    case Unpacked::whole:
        return install(job, scene, unpackedName(file));
    case Unpacked::cancelled:
        return fetchCancelled;
    case Unpacked::tooLarge:
        return fetchFailed;
    case Unpacked::broken:
    default:
        return install(job, body, file) == fetchCancelled ? fetchCancelled : fetchFailed;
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
        Locked hold(job);
        job.serverAsked = true;
    }
    WSADATA data = {};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return fetchFailed;
    int result = fetchFailed;
    std::unique_ptr<TemporaryFile> body;
    if (data.wVersion != MAKEWORD(1, 1)) {
        errorLine("\nWinSock version not supported\n");
    } else {
        std::string proxyHost;
        int proxyPort = defaultServerPort;
        const bool proxy = readProxySettings(proxyHost, proxyPort);
        if (!job.listMode) body.reset(new TemporaryFile(job.targetFolder, target.file));
        result = httpGet(job, proxy, proxyHost, proxyPort, body.get());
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
                    result = httpGet(job, proxy, proxyHost, proxyPort, body.get());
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
    const int result = runDownload(*job);  // every file it did not name is gone by now
    {
        Locked hold(*job);
        if (result != fetchDone) job->response.clear();
        job->result = result;
        if (!job->cancelled && job->dialog)
            PostMessageA(job->dialog, fetchResultMessage, static_cast<WPARAM>(result), 0);
        job->resultPosted = true;
    }
    releaseJob(job);
    workers().ended();
    return 0;
}

// Passes a result on to the owner, once.
void report(FetchJob& job, int result) {
    if (job.reported) return;
    job.reported = true;
    job.reportedResult = result;
    if (job.owner) PostMessageA(job.owner, fetchResultMessage, static_cast<WPARAM>(result), 0);
}

// Stops a download: the socket is shut down so that a blocked receive returns at once (the worker
// closes it), and the worker is told to write, name and post nothing more; it deletes its files. A
// download that has posted its result or named its file is not stopped: false.
bool stopDownload(FetchJob& job) {
    const int shutBoth = 2;  // SD_BOTH of WinSock 2; WinSock 1.1's header has no name for it
    Locked hold(job);
    if (job.resultPosted || job.installed) return false;
    job.cancelled = true;
    if (job.socket != INVALID_SOCKET) shutdown(job.socket, shutBoth);
    return true;
}

// The dialog's Cancel. A download that already has its result ends with it a moment later.
void cancelFetch(FetchJob& job, HWND dialog) {
    if (!stopDownload(job)) return;
    report(job, fetchCancelled);
    EndDialog(dialog, fetchCancelled);
}

void startWorker(FetchJob& job, HWND dialog) {
    holdJob(&job);
    workers().started();
    unsigned id = 0;
    const uintptr_t thread = _beginthreadex(nullptr, 0, fetchThread, &job, 0, &id);
    if (thread == 0) {
        workers().ended();
        releaseJob(&job);
        report(job, fetchFailed);
        EndDialog(dialog, fetchFailed);
        return;
    }
    job.thread = reinterpret_cast<HANDLE>(thread);
}

INT_PTR CALLBACK fetchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        FetchJob& job = *reinterpret_cast<FetchJob*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        {
            Locked hold(job);
            job.dialog = dialog;
        }
        const std::string caption = "Retrieving Scene from " + updateServerHost().str() + "...";
        SetWindowTextA(dialog, caption.c_str());
        SetDlgItemTextA(dialog, IDC_FETCH_NAME, shownFileName(job.target.file).c_str());
        startWorker(job, dialog);
        return TRUE;
    }
    FetchJob* job = reinterpret_cast<FetchJob*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!job) return FALSE;
    switch (message) {
    case WM_ACTIVATE:
        UpdateWindow(dialog);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) cancelFetch(*job, dialog);
        return FALSE;
    case fetchTextsMessage: {
        std::string size, rate;
        {
            Locked hold(*job);
            size = job->sizeText;
            rate = job->rateText;
        }
        if (!size.empty()) SetDlgItemTextA(dialog, IDC_FETCH_SIZE, size.c_str());
        if (!rate.empty()) SetDlgItemTextA(dialog, IDC_FETCH_RATE, rate.c_str());
        return FALSE;
    }
    case fetchResultMessage:
        report(*job, static_cast<int>(wParam));
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
        return TRUE;  // not DM_SETDEFID, which shares the number
    case WM_DESTROY: {
        Locked hold(*job);
        job->dialog = nullptr;
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

void setUpdateServer(const KitString& hostAndPort) { serverSetting = hostAndPort.str(); }

KitString updateServerHost() {
    std::string host;
    int port = defaultServerPort;
    if (!parseHostAndPort(serverSetting, host, port)) host = serverSetting.substr(0, serverSetting.find(':'));
    return KitString(host);
}

long runningFetchWorkers() { return workers().running(); }

bool waitForFetchWorkers() { return workers().waitIdle(workerCleanupMs); }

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

int SceneFetch::showFetchDialog() {
    if (!job_) return fetchDone;
    InitCommonControls();  // the progress bar's class, before the dialog makes its controls
    DialogBoxParamA(job_->instance, MAKEINTRESOURCEA(IDD_FETCH_PROGRESS), job_->owner ? job_->owner : GetActiveWindow(),
                    fetchDialogProc, reinterpret_cast<LPARAM>(job_));
    // However the dialog ended (a result, Cancel, its owner's or the program's end), a download still
    // running is stopped, and its worker gets a moment to delete its files.
    const bool stopped = stopDownload(*job_);
    if (job_->thread) WaitForSingleObject(job_->thread, workerCleanupMs);
    if (!job_->reported) {
        int result = fetchFailed;  // without a worker the dialog could not be made: nothing was fetched
        if (job_->thread) {
            Locked hold(*job_);
            result = stopped || !job_->resultPosted ? fetchCancelled : job_->result;
        }
        report(*job_, result);
    }
    return job_->reportedResult;
}

void SceneFetch::cancel() {
    if (!job_) return;
    HWND dialog = nullptr;
    {
        Locked hold(*job_);
        dialog = job_->dialog;
    }
    if (dialog)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
        stopDownload(*job_);
}

bool SceneFetch::serverAsked() const {
    if (!job_) return false;
    Locked hold(*job_);
    return job_->serverAsked;
}

KitString SceneFetch::response() const {
    if (!job_ || job_->reported == false) return KitString();
    Locked hold(*job_);
    if (job_->cancelled || !job_->resultPosted || job_->result != fetchDone) return KitString();
    return KitString(job_->response);
}
