#include "desktop/FrameThread.h"

#include <process.h>

namespace {

const char* const kCallWindowClass = "FrameThreadCalls";
constexpr UINT kSetCursorCall = WM_USER + 1;

// What the frame thread asks of the window thread.
LRESULT CALLBACK callWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetCursorCall) return reinterpret_cast<LRESULT>(SetCursor(reinterpret_cast<HCURSOR>(lParam)));
    return DefWindowProcA(window, message, wParam, lParam);
}

bool isInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

FrameThread::FrameThread() : input_(Seam<InputSource>::current(), signal_) {
    input_.setCursorOnWindowThread = [this](void* cursor) { return setCursorOnWindowThread(cursor); };
}

FrameThread::~FrameThread() { stop(); }

void FrameThread::start() {
    if (thread_) return;
    quit_ = false;
    returned_.store(true);
    windowThreadId_ = GetCurrentThreadId();
    WNDCLASSA callClass = {};
    callClass.lpfnWndProc = callWindowProc;
    callClass.hInstance = GetModuleHandleA(nullptr);
    callClass.lpszClassName = kCallWindowClass;
    RegisterClassA(&callClass);
    callWindow_ =
        CreateWindowExA(0, kCallWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, callClass.hInstance, nullptr);
    previousInput_ = Seam<InputSource>::install(&input_);
    inputInstalled_ = true;

    go_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (go_ && done_) thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, threadMain, this, 0, nullptr));
}

void FrameThread::stop() {
    // A stuck thread never takes the request to end; the program ends without it (endProcessNow).
    if (thread_ && !jobs_.stuck()) {
        quit_ = true;
        SetEvent(go_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    for (HANDLE* event : {&go_, &done_}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
    if (callWindow_) {
        DestroyWindow(callWindow_);
        callWindow_ = nullptr;
    }
    if (inputInstalled_) {
        Seam<InputSource>::install(previousInput_);
        inputInstalled_ = false;
    }
}

bool FrameThread::settle(std::uint32_t ms) {
    signal_.raise();
    return jobs_.settle(ms);
}

unsigned __stdcall FrameThread::threadMain(void* self) {
    FrameThread& frames = *static_cast<FrameThread*>(self);
    for (;;) {
        WaitForSingleObject(frames.go_, INFINITE);
        if (frames.quit_) return 0;
        try {
            frames.job_();
        } catch (...) {
            frames.failure_ = std::current_exception();
        }
        frames.job_ = nullptr;
        frames.returned_.store(true);
        SetEvent(frames.done_);
    }
}

void FrameThread::handOver(FrameJob job) {
    signal_.clear();
    if (!thread_) {
        // No frame thread: the job runs here and has returned when the wait begins.
        try {
            job();
        } catch (...) {
            failure_ = std::current_exception();
        }
        return;
    }
    job_ = std::move(job);
    returned_.store(false);
    SetEvent(go_);
}

bool FrameThread::wait(bool dispatching, std::uint32_t ms) {
    if (!thread_) return true;
    const DWORD start = GetTickCount();
    // The flag tells: the event may have been taken by a wait that a handler ran meanwhile (a close),
    // or be left set by a job whose return was seen from the flag alone.
    bool returned = false;
    for (;;) {
        if (returned_.load()) {
            returned = true;
            break;
        }
        DWORD timeout = INFINITE;
        if (ms != kForever) {
            const DWORD spent = GetTickCount() - start;
            timeout = spent < ms ? ms - spent : 0;
        }
        // Once WM_QUIT was taken no other posted message is: the loop that waits for it ends.
        const bool dispatch = dispatching && !quitSeen_;
        const DWORD woke =
            MsgWaitForMultipleObjects(1, &done_, FALSE, timeout, dispatch ? QS_ALLINPUT : QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) continue;
        if (woke != WAIT_OBJECT_0 + 1) {
            // Timed out (or the wait failed): the job is still out unless it has just returned.
            returned = returned_.load();
            break;
        }
        if (dispatch) {
            dispatchMessages();
        } else {
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    if (dispatching && quitSeen_) {
        quitSeen_ = false;
        PostQuitMessage(static_cast<int>(quitCode_));
    }
    return returned;
}

void FrameThread::dispatchMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitSeen_ = true;
            quitCode_ = message.wParam;
            return;
        }
        if (isInputMessage(message.message)) signal_.raise();
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::exception_ptr FrameThread::takeFailure() {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    return failure;
}

void* FrameThread::setCursorOnWindowThread(void* cursor) {
    if (GetCurrentThreadId() == windowThreadId_ || !callWindow_) return SetCursor(static_cast<HCURSOR>(cursor));
    return reinterpret_cast<void*>(SendMessageA(callWindow_, kSetCursorCall, 0, reinterpret_cast<LPARAM>(cursor)));
}

void endProcessNow() {
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);
}
