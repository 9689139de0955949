// Frames, and every other GL call, run on a frame thread of their own; the thread that created the
// window only takes its messages, so that input is answered (a key closes the screen saver) while a
// frame is stuck inside one driver call. This is the order of the jobs the window thread hands over,
// apart from the thread itself (FrameThread.h), so that it builds and is tested everywhere.
//
// The window thread hands the frame thread one job at a time and waits for it while it keeps
// dispatching its messages. A handler that runs during that wait and needs the scene director asks
// for a job too: it is deferred until the job in flight has returned, and runs after every job
// deferred before it, so the director is never used by two threads at once. Work on the director
// that calls no GL (pausing, input state, what decides a sound) runs on the window thread itself,
// in the same order.
//
// A close waits a short time for the job in flight (settle) and for the release of GL (runWithin);
// when either does not return, the program ends without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>

#include "platform/seams/InputSeam.h"

using FrameJob = std::function<void()>;

// What takes the window thread's jobs to the frame thread and waits for them: the thread itself on
// Windows, a stand-in in the tests.
class FrameWorker {
public:
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

    virtual ~FrameWorker() = default;
    // Hands the job over; the frame thread is idle.
    virtual void handOver(FrameJob job) = 0;
    // Waits up to ms milliseconds (kForever: no limit) for the job handed over last to return; true
    // when it has. dispatching: the window thread's messages are dispatched meanwhile (their handlers
    // may ask for more jobs); otherwise only the messages that other threads send are taken.
    virtual bool wait(bool dispatching, std::uint32_t ms) = 0;
    // The exception the job that returned last ended with (null when none); asked once.
    virtual std::exception_ptr takeFailure() = 0;
    // A millisecond clock for the close's time limit.
    virtual std::uint32_t milliseconds() = 0;
};

class FrameJobs {
public:
    explicit FrameJobs(FrameWorker& worker) : worker_(worker) {}
    FrameJobs(const FrameJobs&) = delete;
    FrameJobs& operator=(const FrameJobs&) = delete;

    // GL work, and what the director does with it (a frame, a scene key, the start): on the frame
    // thread, now when no job runs (it has returned when this returns), else deferred.
    void onFrameThread(FrameJob job) { ask(std::move(job), true); }
    // Director work without GL: on the window thread, now when no job runs, else deferred.
    void whenDirectorFree(FrameJob job) { ask(std::move(job), false); }

    // The close: waits up to ms milliseconds in all for the job in flight and for the jobs deferred
    // behind it, which still run in order; only messages that other threads send are taken
    // meanwhile. True when no job is left; false when one did not return in time (it is stuck): no
    // job is handed over or run after that, and the program ends without it.
    bool settle(std::uint32_t ms);
    // The job on the frame thread now (no job may be in flight: after settle), waited for as settle
    // waits; false when it did not return in time. Jobs asked for meanwhile run after it.
    bool runWithin(FrameJob job, std::uint32_t ms);

    // A job is in flight, deferred jobs are being run, or a close waits.
    bool busy() const { return draining_; }
    bool stuck() const { return stuck_; }

private:
    struct Deferred {
        FrameJob job;
        bool frameThread;
    };
    void ask(FrameJob job, bool frameThread);
    // Runs the deferred jobs in order, waiting for each frame thread job while messages are
    // dispatched.
    void drain();
    // Runs the deferred jobs in order (those asked for meanwhile too): window thread jobs here,
    // frame thread jobs handed over and waited for, until ms milliseconds from start have passed
    // (kForever: as long as they take). False when one did not return in time.
    bool runDeferred(bool dispatching, std::uint32_t start, std::uint32_t ms);
    std::uint32_t timeLeft(std::uint32_t start, std::uint32_t ms);
    // Waits for the job in flight as the worker does; false (and stuck) when it did not return.
    // A job that ended with an exception passes it on once it has returned.
    bool await(bool dispatching, std::uint32_t ms);

    FrameWorker& worker_;
    std::deque<Deferred> deferred_;
    bool draining_ = false;
    bool inFlight_ = false;
    bool stuck_ = false;
};

// Raised by the window thread when input messages arrive while a job runs; the frame thread reads
// it (a late frame then stops drawing). Cleared as each job is handed over.
class InputSignal {
public:
    void raise() { raised_.store(true); }
    void clear() { raised_.store(false); }
    bool raised() const { return raised_.load(); }

private:
    std::atomic<bool> raised_{false};
};

// The input the director reads while frames run on their own thread: the cursor and keys of the
// underlying source, but input waits when the window thread has raised the signal (the frame
// thread's own queue gets none), and the cursor shape is set through setCursorOnWindowThread when
// given (a thread's cursor shape shows only over that thread's windows).
class FrameInput : public InputSource {
public:
    FrameInput(InputSource& source, const InputSignal& signal) : source_(source), signal_(signal) {}

    std::function<void*(void*)> setCursorOnWindowThread;

    bool cursorPosition(std::int32_t& x, std::int32_t& y) override { return source_.cursorPosition(x, y); }
    void* setCursor(void* cursor) override {
        return setCursorOnWindowThread ? setCursorOnWindowThread(cursor) : source_.setCursor(cursor);
    }
    bool setCursorPosition(std::int32_t x, std::int32_t y) override { return source_.setCursorPosition(x, y); }
    std::uint16_t asyncKeyState(int virtualKey) override { return source_.asyncKeyState(virtualKey); }
    bool inputWaiting() override { return signal_.raised(); }

private:
    InputSource& source_;
    const InputSignal& signal_;
};
