// The frame thread of the screen saver and the game (FrameJobs.h tells the order of its jobs): the
// thread that runs every GL call, the window thread's wait for it that keeps dispatching messages,
// the signal that input arrived meanwhile, and the way a program ends when a close cannot wait for
// a stuck job.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "desktop/FrameJobs.h"

// How long a close waits for the job in flight, and again for the release of GL, before the program
// ends without it: the whole close stays within a second.
constexpr std::uint32_t kCloseWaitMs = 400;

class FrameThread : private FrameWorker {
public:
    FrameThread();
    ~FrameThread() override;
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Called by the window thread (its messages are the ones dispatched while jobs run): starts the
    // thread and puts the frame input in front of the director. Without a thread (none could be
    // made) every job runs on the window thread.
    void start();
    // Ends the idle thread (the program's normal end) and takes the frame input away again.
    void stop();

    void onFrameThread(FrameJob job) { jobs_.onFrameThread(std::move(job)); }
    void whenDirectorFree(FrameJob job) { jobs_.whenDirectorFree(std::move(job)); }
    // A close: a late frame in flight is cut as input cuts it, then FrameJobs::settle.
    bool settle(std::uint32_t ms = kCloseWaitMs);
    bool runWithin(FrameJob job, std::uint32_t ms = kCloseWaitMs) { return jobs_.runWithin(std::move(job), ms); }

private:
    void handOver(FrameJob job) override;
    bool wait(bool dispatching, std::uint32_t ms) override;
    std::exception_ptr takeFailure() override;
    std::uint32_t milliseconds() override { return GetTickCount(); }

    static unsigned __stdcall threadMain(void* self);
    // Dispatches what waits in the window thread's queue, noting input and WM_QUIT.
    void dispatchMessages();
    void* setCursorOnWindowThread(void* cursor);

    HANDLE thread_ = nullptr;
    HANDLE go_ = nullptr;               // a job was handed over (or the thread is to end)
    HANDLE done_ = nullptr;             // set as a job returns, to wake the wait
    std::atomic<bool> returned_{true};  // the job handed over last has returned
    FrameJob job_;
    std::exception_ptr failure_;
    bool quit_ = false;
    DWORD windowThreadId_ = 0;
    HWND callWindow_ = nullptr;  // receives the frame thread's calls on the window thread
    bool quitSeen_ = false;      // a dispatching wait took WM_QUIT; it is posted again after it
    WPARAM quitCode_ = 0;
    InputSignal signal_;
    FrameInput input_;
    InputSource* previousInput_ = nullptr;
    bool inputInstalled_ = false;
    FrameJobs jobs_{*this};
};

// Ends the process at once with exit code 0, without the DLL detach code that ExitProcess runs
// (which may wait for locks that a stuck frame thread holds).
[[noreturn]] void endProcessNow();
