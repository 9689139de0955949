#include "desktop/FrameJobs.h"

namespace {

// Marks that jobs are being run, for as long as it lives: jobs asked for meanwhile are deferred.
struct Draining {
    bool& on;
    bool before;
    explicit Draining(bool& flag) : on(flag), before(flag) { on = true; }
    ~Draining() { on = before; }
};

}  // namespace

void FrameJobs::ask(FrameJob job, bool frameThread) {
    if (stuck_) return;
    deferred_.push_back({std::move(job), frameThread});
    // A job asked for while others run (or a close waits) is taken up by whatever runs them.
    if (!draining_) drain();
}

void FrameJobs::drain() {
    Draining draining(draining_);
    runDeferred(true, 0, FrameWorker::kForever);
}

bool FrameJobs::runDeferred(bool dispatching, std::uint32_t start, std::uint32_t ms) {
    while (!deferred_.empty() && !stuck_) {
        Deferred next = std::move(deferred_.front());
        deferred_.pop_front();
        if (!next.frameThread) {
            next.job();
            continue;
        }
        worker_.handOver(std::move(next.job));
        inFlight_ = true;
        if (!await(dispatching, timeLeft(start, ms))) return false;
    }
    return !stuck_;
}

std::uint32_t FrameJobs::timeLeft(std::uint32_t start, std::uint32_t ms) {
    if (ms == FrameWorker::kForever) return ms;
    const std::uint32_t spent = worker_.milliseconds() - start;
    return spent < ms ? ms - spent : 0;
}

bool FrameJobs::await(bool dispatching, std::uint32_t ms) {
    // A close run by a handler during this wait may have waited for the job already.
    if (inFlight_ && !worker_.wait(dispatching, ms)) {
        stuck_ = true;
        deferred_.clear();
        return false;
    }
    inFlight_ = false;
    if (std::exception_ptr failure = worker_.takeFailure()) std::rethrow_exception(failure);
    return true;
}

bool FrameJobs::settle(std::uint32_t ms) {
    if (stuck_) return false;
    Draining draining(draining_);
    const std::uint32_t start = worker_.milliseconds();
    return await(false, ms) && runDeferred(false, start, ms);
}

bool FrameJobs::runWithin(FrameJob job, std::uint32_t ms) {
    if (stuck_) return false;
    {
        Draining draining(draining_);
        worker_.handOver(std::move(job));
        inFlight_ = true;
        if (!await(false, ms)) return false;
    }
    // What handlers asked for during the wait (messages sent by other threads) follows, unless a
    // drain further up runs it.
    if (!draining_ && !deferred_.empty()) drain();
    return true;
}
