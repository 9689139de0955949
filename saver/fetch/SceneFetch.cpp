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

#include "resources/saver/SaverDialogIds.h"
#include "saver/SaverSettings.h"
#include "saver/fetch/FetchRules.h"

namespace {

// Posted by the worker to the dialog when the size or rate texts changed.
constexpr UINT fetchTextsMessage = WM_APP + 17;
constexpr int receiveBytes = 8192;
constexpr int unpackBytes = 16384;
constexpr DWORD rateIntervalMs = 1000;

// The process's update server as set; the default until a program sets one.
std::string serverSetting = defaultUpdateServer;

volatile LONG workers = 0;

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
    ~FetchJob() { DeleteCriticalSection(&lock); }
    FetchJob(const FetchJob&) = delete;
    FetchJob& operator=(const FetchJob&) = delete;

    volatile LONG holders = 1;

    FetchTarget target;
    bool serverValid = true;  // the update server setting names a host (and a valid port)
    std::string targetFolder;
    bool listMode = false;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;

    CRITICAL_SECTION lock;
    HWND dialog = nullptr;  // null once the dialog is gone
    bool cancelled = false;
    bool resultPosted = false;
    SOCKET socket = INVALID_SOCKET;
    std::string sizeText;
    std::string rateText;

    std::string response;
    int result = fetchDone;

    bool reported = false;  // user-interface thread: the dialog has passed a result on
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

// Moves a file onto a name, replacing what was there.
bool replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileA(from.c_str(), to.c_str())) return true;
    if (GetFileAttributesA(to.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return DeleteFileA(to.c_str()) && MoveFileA(from.c_str(), to.c_str());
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

// The body of a file-mode download on its way to the folder.
class PartFile {
public:
    PartFile(FetchJob& job, const std::string& finalPath) : job_(job), final_(finalPath), part_(partName(finalPath)) {}
    ~PartFile() { discard(); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Writes and flushes the bytes unless the download was cancelled; false when they were not
    // written whole.
    bool write(const char* data, std::size_t size) {
        Locked hold(job_);
        if (job_.cancelled) return false;
        if (!opened_) {
            file_ = std::fopen(part_.c_str(), "wb");
            opened_ = file_ != nullptr;
        }
        if (!file_) return false;
        return std::fwrite(data, 1, size, file_) == size && std::fflush(file_) == 0;
    }
    // Gives the complete body its name; false when it could not be closed or renamed.
    bool keep() {
        if (!opened_) return true;  // no body bytes: nothing is written
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed || !replaceFile(part_, final_)) return false;
        opened_ = false;
        return true;
    }
    // Closes and deletes the part file this download made, if it still has it.
    void discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (opened_) DeleteFileA(part_.c_str());
        opened_ = false;
    }

private:
    FetchJob& job_;
    std::string final_;
    std::string part_;
    std::FILE* file_ = nullptr;
    bool opened_ = false;
};

// One GET of the job's target: fetchDone with the body taken, fetchRedirected with the Location
// in `response`, fetchCancelled or fetchFailed.
int httpGet(FetchJob& job, bool throughProxy, const std::string& proxyHost, int proxyPort) {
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

    ReplyReader reader(job.listMode ? maxListBytes : 0);
    std::unique_ptr<PartFile> part;
    if (!job.listMode) part.reset(new PartFile(job, job.targetFolder + job.target.file));
    std::string body;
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
                body.append(bodyBytes, bodySize);
            } else if (!part->write(bodyBytes, bodySize)) {
                if (isCancelled(job)) result = fetchCancelled;
                else errorLine("write error\n");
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
            job.response = body;
        } else if (!part->keep()) {
            errorLine("write error\n");
            result = fetchFailed;
        }
    }
    return result;  // a part file not kept is deleted as `part` goes
}

// Unpacks a complete ".gz" download beside it; true when the unpacked file is whole under its name.
bool unpackGz(const std::string& input, const std::string& output) {
    gzFile in = gzopen(input.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "%s: can't gzopen %s\n", "", input.c_str());
        return false;
    }
    const std::string temporary = partName(output);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        std::perror(output.c_str());
        gzclose(in);
        return false;
    }
    std::string buffer(unpackBytes, '\0');
    int n = 0;
    bool written = true;
    while ((n = gzread(in, &buffer[0], unpackBytes)) > 0) {
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
            written = false;
            break;
        }
    }
    int gzError = Z_OK;
    gzerror(in, &gzError);
    const bool wasGzip = gzdirect(in) == 0;
    const bool outClosed = std::fclose(out) == 0;
    const bool inClosed = gzclose(in) == Z_OK;
    const bool whole = n == 0 && written && gzError == Z_OK && wasGzip && outClosed && inClosed;
    if (whole && replaceFile(temporary, output)) {
        DeleteFileA(input.c_str());
        return true;
    }
    DeleteFileA(temporary.c_str());
    std::fprintf(stderr, "%s: can't unpack %s\n", "", input.c_str());
    return false;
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
    WSADATA data = {};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return fetchFailed;
    int result = fetchFailed;
    if (data.wVersion != MAKEWORD(1, 1)) {
        errorLine("\nWinSock version not supported\n");
    } else {
        std::string proxyHost;
        int proxyPort = defaultServerPort;
        const bool proxy = readProxySettings(proxyHost, proxyPort);
        result = httpGet(job, proxy, proxyHost, proxyPort);
        if (result == fetchRedirected) {
            FetchTarget next = job.target;
            if (applyLocation(job.response, next)) {
                if (!job.listMode && !isPlainSceneName(next.file)) {
                    errorLine("refused file name\n");
                    result = fetchFailed;
                } else {
                    job.target = next;
                    job.response.clear();
                    result = httpGet(job, proxy, proxyHost, proxyPort);
                }
            }
        }
        if (result == fetchDone && !job.listMode && isGzipName(job.target.file)) {
            const std::string path = job.targetFolder + job.target.file;
            if (!unpackGz(path, job.targetFolder + unpackedName(job.target.file))) result = fetchFailed;
        }
    }
    WSACleanup();
    return result;
}

unsigned __stdcall fetchThread(void* parameter) {
    FetchJob* job = static_cast<FetchJob*>(parameter);
    const int result = runDownload(*job);
    if (result != fetchDone) job->response.clear();
    {
        Locked hold(*job);
        job->result = result;
        if (!job->cancelled && job->dialog) PostMessageA(job->dialog, fetchResultMessage, static_cast<WPARAM>(result), 0);
        job->resultPosted = true;
    }
    releaseJob(job);
    InterlockedDecrement(&workers);
    return 0;
}

// Ends the dialog with a result, passing it on to the owner once.
void report(FetchJob& job, HWND dialog, int result) {
    if (job.reported) return;
    job.reported = true;
    if (job.owner) PostMessageA(job.owner, fetchResultMessage, static_cast<WPARAM>(result), 0);
    EndDialog(dialog, result);
}

// The dialog's Cancel: the socket is shut down so that a blocked receive returns at once (the worker
// closes it), and the worker is told to write and post nothing more. A result the worker has already
// posted wins.
void cancelFetch(FetchJob& job, HWND dialog) {
    const int shutBoth = 2;  // SD_BOTH of WinSock 2; WinSock 1.1's header has no name for it
    {
        Locked hold(job);
        if (job.resultPosted) return;
        job.cancelled = true;
        if (job.socket != INVALID_SOCKET) shutdown(job.socket, shutBoth);
    }
    report(job, dialog, fetchCancelled);
}

void startWorker(FetchJob& job, HWND dialog) {
    holdJob(&job);
    InterlockedIncrement(&workers);
    unsigned id = 0;
    const uintptr_t thread = _beginthreadex(nullptr, 0, fetchThread, &job, 0, &id);
    if (thread == 0) {
        InterlockedDecrement(&workers);
        releaseJob(&job);
        report(job, dialog, fetchFailed);
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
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
        report(*job, dialog, static_cast<int>(wParam));
        return FALSE;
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

long runningFetchWorkers() { return InterlockedCompareExchange(&workers, 0, 0); }

SceneFetch::~SceneFetch() { release(); }

void SceneFetch::release() {
    if (job_) releaseJob(job_);
    job_ = nullptr;
}

void SceneFetch::setupFetch(const KitString& fileName, const KitString& targetFolder, HINSTANCE instance,
                            HWND owner) {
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

int SceneFetch::showFetchDialog() {
    if (!job_) return fetchDone;
    InitCommonControls();  // the progress bar's class, before the dialog makes its controls
    const INT_PTR result =
        DialogBoxParamA(job_->instance, MAKEINTRESOURCEA(IDD_FETCH_PROGRESS),
                        job_->owner ? job_->owner : GetActiveWindow(), fetchDialogProc, reinterpret_cast<LPARAM>(job_));
    if (result == -1 && !job_->reported) {
        // The dialog could not be made: nothing was fetched.
        job_->reported = true;
        if (job_->owner) PostMessageA(job_->owner, fetchResultMessage, fetchFailed, 0);
        return fetchFailed;
    }
    return static_cast<int>(result);
}

KitString SceneFetch::response() const {
    if (!job_ || job_->reported == false) return KitString();
    Locked hold(*job_);
    if (job_->cancelled || !job_->resultPosted || job_->result != fetchDone) return KitString();
    return KitString(job_->response);
}
