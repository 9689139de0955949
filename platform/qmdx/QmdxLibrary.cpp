// QMDX.dll: the library's entries over the mixer. A session owns a mixer, its waves and one thread
// that feeds the output: blocks of the system's wave output (waveOut) when a device opens, else a
// silent sink that mixes as many samples as the clock says have passed and throws them away. Both
// post MM_WOM_DONE to the notify window of every sound that plays to its end. One lock per session
// guards the mixer and its waves; the list of live sessions, the count of calls in flight on each
// and the trace file have a lock of their own (taken before a session's, never after). An entry
// holds its session for the whole call (SessionUse); closing takes the session off the live list,
// so no call finds it any more, and waits for the calls in flight before it frees anything.
#include <windows.h>

#include <mmsystem.h>
#include <process.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QmdxMixer.h"
#include "QmdxWave.h"
#include "qmdx.h"

struct QmdxWaveTag {
    qmdx::Wave wave;
};

namespace {

constexpr std::size_t kBlockSamples = 1024;  // about 46 ms at the mixer rate
constexpr int kOutputBlocks = 4;
constexpr DWORD kSinkTickMs = 10;

// ---- process-wide state: live sessions and the trace -------------------------------------------

CRITICAL_SECTION globalLock;  // initialised when the library is loaded
std::vector<QmdxSessionTag*>* liveSessions = nullptr;
HANDLE traceFile = INVALID_HANDLE_VALUE;
bool traceChecked = false;

class GlobalGuard {
public:
    GlobalGuard() { EnterCriticalSection(&globalLock); }
    ~GlobalGuard() { LeaveCriticalSection(&globalLock); }
};

// Appends one line to the trace file named by QMDX_TRACE (once opened, the file stays open).
void trace(const char* format, ...) {
    GlobalGuard guard;
    if (!traceChecked) {
        traceChecked = true;
        char path[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableA("QMDX_TRACE", path, sizeof path);
        if (n > 0 && n < sizeof path)
            traceFile = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (traceFile == INVALID_HANDLE_VALUE) return;
    char line[640];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 3) n = static_cast<int>(sizeof line) - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    DWORD written = 0;
    WriteFile(traceFile, line, static_cast<DWORD>(n), &written, nullptr);
}

// Handles and pointers in the trace: "0x" and hex digits, "0x0" for null.
std::string hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}
std::string hexValue(unsigned long long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", v);
    return text;
}

std::uint32_t readU32(const void* block, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + at, 4);
    return v;
}

}  // namespace

// ---- a session ----------------------------------------------------------------------------------

struct QmdxSessionTag {
    explicit QmdxSessionTag(int channels) : mixer(channels) {
        InitializeCriticalSection(&lock);
        wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        idle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~QmdxSessionTag() {
        if (idle) CloseHandle(idle);
        if (wake) CloseHandle(wake);
        DeleteCriticalSection(&lock);
    }

    CRITICAL_SECTION lock;
    qmdx::Mixer mixer;
    std::vector<std::unique_ptr<QmdxWaveTag>> waves;
    bool active = false;
    volatile LONG stopping = 0;
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;  // the output's block-done event, or the thread's stop signal
    // Calls in flight (under the global lock); once the session is closing, the last of them to end
    // sets idle.
    int calls = 0;
    bool closing = false;
    HANDLE idle = nullptr;

    // The wave output; null when none opened (the silent sink runs instead).
    HWAVEOUT output = nullptr;
    WAVEHDR headers[kOutputBlocks] = {};
    std::vector<std::int16_t> blocks[kOutputBlocks];
    // The silent sink's clock: the counter when it started and the samples mixed since.
    LARGE_INTEGER sinkStart = {};
    LARGE_INTEGER frequency = {};
    unsigned long long sinkMixed = 0;
    std::vector<std::int16_t> scratch;

    void startOutput();
    void stopOutput();
    void run();
    void feedOutput(std::vector<qmdx::Ended>& ended);
    void feedSink(std::vector<qmdx::Ended>& ended);
    QMDX_WAVE waveOf(const qmdx::Wave* w) const {
        for (const auto& owned : waves)
            if (&owned->wave == w) return owned.get();
        return nullptr;
    }
    bool owns(QMDX_WAVE w) const {
        for (const auto& owned : waves)
            if (owned.get() == w) return true;
        return false;
    }
};

namespace {

class SessionGuard {
public:
    explicit SessionGuard(QmdxSessionTag* s) : s_(s) { EnterCriticalSection(&s_->lock); }
    ~SessionGuard() { LeaveCriticalSection(&s_->lock); }

private:
    QmdxSessionTag* s_;
};

// A call's hold on a live session: the session stays whole until the hold ends. Empty when the
// handle is no live session.
class SessionUse {
public:
    explicit SessionUse(QMDX_SESSION session) {
        GlobalGuard guard;
        if (!session || !liveSessions) return;
        for (QmdxSessionTag* s : *liveSessions) {
            if (s != session) continue;
            ++s->calls;
            s_ = s;
            return;
        }
    }
    ~SessionUse() {
        if (!s_) return;
        GlobalGuard guard;
        if (--s_->calls == 0 && s_->closing) SetEvent(s_->idle);
    }
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;
    QmdxSessionTag* get() const { return s_; }

private:
    QmdxSessionTag* s_ = nullptr;
};

void postNotices(const std::vector<qmdx::Ended>& ended, QmdxSessionTag* session) {
    for (const qmdx::Ended& e : ended) {
        if (!e.notify) continue;
        QMDX_WAVE wave = nullptr;
        {
            SessionGuard guard(session);
            wave = session->waveOf(e.wave);
        }
        // A window handle travels in the 32 bits of the parameter block; handles are sign-extended.
        HWND window =
            reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(e.notify))));
        const BOOL posted =
            PostMessageA(window, MM_WOM_DONE, static_cast<WPARAM>(e.channel), reinterpret_cast<LPARAM>(wave));
        trace("notice MM_WOM_DONE %s %d %s -> %d", hex(window).c_str(), e.channel, hex(wave).c_str(), posted ? 1 : 0);
    }
}

unsigned __stdcall mixerThread(void* data) {
    static_cast<QmdxSessionTag*>(data)->run();
    return 0;
}

}  // namespace

void QmdxSessionTag::startOutput() {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = qmdx::kMixRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = qmdx::kMixRate * 2;
    HWAVEOUT opened = nullptr;
    if (waveOutOpen(&opened, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(wake), 0, CALLBACK_EVENT) ==
        MMSYSERR_NOERROR) {
        output = opened;
        for (int i = 0; i < kOutputBlocks; ++i) {
            blocks[i].assign(kBlockSamples, 0);
            headers[i] = WAVEHDR();
            headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
            headers[i].dwBufferLength = static_cast<DWORD>(kBlockSamples * 2);
            waveOutPrepareHeader(output, &headers[i], sizeof(WAVEHDR));
            headers[i].dwFlags |= WHDR_DONE;  // free to fill
        }
    }
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&sinkStart);
    sinkMixed = 0;
    scratch.assign(kBlockSamples, 0);
}

void QmdxSessionTag::stopOutput() {
    if (!output) return;
    waveOutReset(output);
    for (int i = 0; i < kOutputBlocks; ++i) waveOutUnprepareHeader(output, &headers[i], sizeof(WAVEHDR));
    waveOutClose(output);
    output = nullptr;
}

void QmdxSessionTag::feedOutput(std::vector<qmdx::Ended>& ended) {
    SessionGuard guard(this);
    for (int i = 0; i < kOutputBlocks; ++i) {
        if (!(headers[i].dwFlags & WHDR_DONE)) continue;
        mixer.mix(blocks[i].data(), kBlockSamples, ended);
        headers[i].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        waveOutWrite(output, &headers[i], sizeof(WAVEHDR));
    }
}

void QmdxSessionTag::feedSink(std::vector<qmdx::Ended>& ended) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (frequency.QuadPart <= 0) return;
    const unsigned long long ticks = static_cast<unsigned long long>(now.QuadPart - sinkStart.QuadPart);
    const unsigned long long due = ticks / static_cast<unsigned long long>(frequency.QuadPart) * qmdx::kMixRate +
                                   ticks % static_cast<unsigned long long>(frequency.QuadPart) * qmdx::kMixRate /
                                       static_cast<unsigned long long>(frequency.QuadPart);
    SessionGuard guard(this);
    while (sinkMixed < due) {
        const std::size_t n =
            static_cast<std::size_t>(due - sinkMixed < kBlockSamples ? due - sinkMixed : kBlockSamples);
        mixer.mix(scratch.data(), n, ended);
        sinkMixed += n;
    }
}

void QmdxSessionTag::run() {
    std::vector<qmdx::Ended> ended;
    bool wasActive = false;
    while (!stopping) {
        if (output)
            WaitForSingleObject(wake, 50);
        else
            WaitForSingleObject(wake, kSinkTickMs);
        if (stopping) break;
        bool nowActive;
        {
            SessionGuard guard(this);
            nowActive = active;
        }
        if (!nowActive) {
            wasActive = false;
            continue;
        }
        if (!wasActive && !output) {
            // The sink's clock starts again where the output was stopped: no time passed meanwhile.
            SessionGuard guard(this);
            QueryPerformanceCounter(&sinkStart);
            sinkMixed = 0;
        }
        wasActive = true;
        ended.clear();
        if (output)
            feedOutput(ended);
        else
            feedSink(ended);
        postNotices(ended, this);
    }
}

// ---- the entries --------------------------------------------------------------------------------

namespace {

// Runs fn under the session's lock when the session is live; QMDX_ERROR_SESSION otherwise.
template <typename Fn>
int32_t withSession(QMDX_SESSION session, Fn fn) {
    SessionUse use(session);
    if (!use.get()) return QMDX_ERROR_SESSION;
    SessionGuard guard(use.get());
    return fn(*use.get());
}

// The channels a per-channel-or-all call applies to, or QMDX_ERROR_CHANNEL.
template <typename Fn>
int32_t eachChannel(QmdxSessionTag& s, int32_t channel, int32_t all, bool needOpen, Fn fn) {
    if (all) {
        for (int c = 0; c < s.mixer.channelCount(); ++c) fn(c);
        return 0;
    }
    if (!s.mixer.validChannel(channel) || (needOpen && !s.mixer.isOpen(channel))) return QMDX_ERROR_CHANNEL;
    fn(channel);
    return 0;
}

// A per-channel-or-all entry: op on each channel it applies to, under the session's lock, traced
// under the entry's name.
template <typename Op>
int32_t channelEntry(const char* name, QMDX_SESSION session, int32_t channel, int32_t all, bool needOpen, Op op) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        return eachChannel(s, channel, all, needOpen, [&](int c) { op(s.mixer, c); });
    });
    trace("%s %s %d %d -> %d", name, hex(session).c_str(), channel, all, r);
    return r;
}

}  // namespace

extern "C" {

QMDX_API QMDX_SESSION QMDX_CALL QMDX_InitEx(const void* config) {
    QmdxSessionTag* session = nullptr;
    std::uint32_t size = 0;
    std::uint32_t channels = 0;
    if (config) {
        size = readU32(config, 0);
        if (size == QMDX_CONFIG_SIZE) channels = readU32(config, QMDX_CONFIG_CHANNELS_AT);
    }
    if (size == QMDX_CONFIG_SIZE && channels <= QMDX_MAX_CHANNELS) {
        session = new QmdxSessionTag(channels == 0 ? QMDX_DEFAULT_CHANNELS : static_cast<int>(channels));
        session->startOutput();
        if (session->wake && session->idle)
            session->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, mixerThread, session, 0, nullptr));
        if (!session->thread) {
            session->stopOutput();
            delete session;
            session = nullptr;
        } else {
            GlobalGuard guard;
            if (!liveSessions) liveSessions = new std::vector<QmdxSessionTag*>();
            liveSessions->push_back(session);
        }
    }
    trace("QMDX_InitEx %s {size %u, channels %u} -> %s", hex(config).c_str(), size, channels, hex(session).c_str());
    if (session) trace("# output: %s, %d Hz", session->output ? "waveOut" : "silent sink", qmdx::kMixRate);
    return session;
}

QMDX_API int32_t QMDX_CALL QMDX_Activate(QMDX_SESSION session, int32_t on) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        const bool wanted = on != 0;
        if (s.output && wanted != s.active) {
            if (wanted)
                waveOutRestart(s.output);
            else
                waveOutPause(s.output);
        }
        s.active = wanted;
        SetEvent(s.wake);
        return 0;
    });
    trace("QMDX_Activate %s %d -> %d", hex(session).c_str(), on, r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_OpenChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_OpenChannel", session, channel, all, false,
                        [](qmdx::Mixer& mixer, int c) { mixer.open(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_ConfigureChannel(QMDX_SESSION session, int32_t channel, uint32_t format,
                                                 int32_t reserved1, int32_t reserved2) {
    const int32_t r =
        withSession(session, [&](QmdxSessionTag& s) { return s.mixer.isOpen(channel) ? 0 : QMDX_ERROR_CHANNEL; });
    trace("QMDX_ConfigureChannel %s %d %s %d %d -> %d", hex(session).c_str(), channel, hexValue(format).c_str(),
          reserved1, reserved2, r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_SetVolume(QMDX_SESSION session, int32_t channel, uint32_t flags, int32_t volume) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        if (flags & QMDX_VOLUME_MASTER) {
            s.mixer.setMasterVolume(volume);
            return 0;
        }
        if (!(flags & (QMDX_VOLUME_LEFT | QMDX_VOLUME_RIGHT))) return QMDX_ERROR_ARGUMENT;
        if (!s.mixer.validChannel(channel)) return QMDX_ERROR_CHANNEL;
        s.mixer.setChannelVolume(channel, volume);
        return 0;
    });
    trace("QMDX_SetVolume %s %d %s %d -> %d", hex(session).c_str(), channel, hexValue(flags).c_str(), volume, r);
    return r;
}

QMDX_API QMDX_WAVE QMDX_CALL QMDX_OpenWave(QMDX_SESSION session, const char* path, int32_t offset, int32_t flags) {
    QMDX_WAVE result = nullptr;
    std::string error = "no session";
    SessionUse use(session);
    if (use.get()) {
        error.clear();
        auto wave = std::make_unique<QmdxWaveTag>();
        // The file is read outside the session's lock; the mixer thread keeps playing meanwhile.
        if (flags != QMDX_WAVE_FILE)
            error = "unknown flags";
        else if (offset < 0)
            error = "negative offset";
        else if (qmdx::readWaveFile(path, static_cast<std::size_t>(offset), wave->wave, error)) {
            SessionGuard guard(session);
            result = wave.get();
            session->waves.push_back(std::move(wave));
        }
    }
    trace("QMDX_OpenWave %s \"%s\" %d %d -> %s%s%s", hex(session).c_str(), path ? path : "(null)", offset, flags,
          hex(result).c_str(), error.empty() ? "" : " ", error.c_str());
    return result;
}

QMDX_API int32_t QMDX_CALL QMDX_FindChannel(QMDX_SESSION session, int32_t first, int32_t reserved) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        const int c = s.mixer.findFree(first);
        return c < 0 ? QMDX_ERROR_NO_FREE : c;
    });
    trace("QMDX_FindChannel %s %d %d -> %d", hex(session).c_str(), first, reserved, r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_PlayEx(QMDX_SESSION session, int32_t channel, int32_t flags, QMDX_WAVE wave,
                                       int32_t loops, const void* params) {
    std::uint32_t size = 0;
    std::uint32_t notify = 0;
    if (params) {
        size = readU32(params, 0);
        if (size == QMDX_PLAY_SIZE) notify = readU32(params, QMDX_PLAY_NOTIFY_AT);
    }
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        if (params && size != QMDX_PLAY_SIZE) return QMDX_ERROR_ARGUMENT;
        if (flags != QMDX_PLAY_NOW) return QMDX_ERROR_ARGUMENT;
        if (!s.owns(wave)) return QMDX_ERROR_WAVE;
        if (!s.mixer.isOpen(channel)) return QMDX_ERROR_CHANNEL;
        s.mixer.play(channel, &wave->wave, loops, notify);
        return channel;
    });
    trace("QMDX_PlayEx %s %d %d %s %d {size %u, notify %s} -> %d", hex(session).c_str(), channel, flags,
          hex(wave).c_str(), loops, size, hexValue(notify).c_str(), r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_IsChannelDone(QMDX_SESSION session, int32_t channel) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        if (!s.mixer.validChannel(channel)) return QMDX_ERROR_CHANNEL;
        return s.mixer.isDone(channel) ? 1 : 0;
    });
    trace("QMDX_IsChannelDone %s %d -> %d", hex(session).c_str(), channel, r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_PauseChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_PauseChannel", session, channel, all, true,
                        [](qmdx::Mixer& mixer, int c) { mixer.pause(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_RestartChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_RestartChannel", session, channel, all, true,
                        [](qmdx::Mixer& mixer, int c) { mixer.restart(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_FlushChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_FlushChannel", session, channel, all, true,
                        [](qmdx::Mixer& mixer, int c) { mixer.flush(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_StopChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_StopChannel", session, channel, all, false,
                        [](qmdx::Mixer& mixer, int c) { mixer.flush(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_CloseChannel(QMDX_SESSION session, int32_t channel, int32_t all) {
    return channelEntry("QMDX_CloseChannel", session, channel, all, false,
                        [](qmdx::Mixer& mixer, int c) { mixer.close(c); });
}

QMDX_API int32_t QMDX_CALL QMDX_FreeWave(QMDX_SESSION session, QMDX_WAVE wave) {
    const int32_t r = withSession(session, [&](QmdxSessionTag& s) {
        for (auto it = s.waves.begin(); it != s.waves.end(); ++it) {
            if (it->get() != wave) continue;
            s.mixer.forget(&wave->wave);
            s.waves.erase(it);
            return 0;
        }
        return QMDX_ERROR_WAVE;
    });
    trace("QMDX_FreeWave %s %s -> %d", hex(session).c_str(), hex(wave).c_str(), r);
    return r;
}

QMDX_API int32_t QMDX_CALL QMDX_CloseSession(QMDX_SESSION session) {
    int32_t r = QMDX_ERROR_SESSION;
    bool busy = false;
    {
        GlobalGuard guard;
        if (session && liveSessions) {
            for (auto it = liveSessions->begin(); it != liveSessions->end(); ++it) {
                if (*it != session) continue;
                liveSessions->erase(it);
                session->closing = true;
                busy = session->calls > 0;
                r = 0;
                break;
            }
        }
    }
    if (r == 0) {
        // Off the list, the session gains no calls; the ones in flight end on the whole session.
        if (busy) WaitForSingleObject(session->idle, INFINITE);
        InterlockedExchange(&session->stopping, 1);
        SetEvent(session->wake);
        WaitForSingleObject(session->thread, INFINITE);
        CloseHandle(session->thread);
        session->stopOutput();
        delete session;
    }
    trace("QMDX_CloseSession %s -> %d", hex(session).c_str(), r);
    return r;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&globalLock);
    // At process exit the sessions still open are left to the system: their threads are gone.
    return TRUE;
}

}  // extern "C"
