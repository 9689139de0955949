#include "desktop/FrameJobs.h"

void FrameJobs::ask(FrameJob job, bool frameThread) {
    if (stuck_) return;
    deferred_.push_back({std::move(job), frameThread});
    // A job asked for while others run is taken up by the drain that runs them.
    if (!draining_) drain();
}

void FrameJobs::drain() {
    struct Draining {
        bool& on;
        explicit Draining(bool& flag) : on(flag) { on = true; }
        ~Draining() { on = false; }
    } draining(draining_);
    while (!deferred_.empty() && !stuck_) {
        Deferred next = std::move(deferred_.front());
        deferred_.pop_front();
        if (!next.frameThread) {
            next.job();
            continue;
        }
        worker_.handOver(std::move(next.job));
        inFlight_ = true;
        await(true, FrameWorker::kForever);
    }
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
    const std::uint32_t start = worker_.milliseconds();
    const auto left = [&]() -> std::uint32_t {
        const std::uint32_t spent = worker_.milliseconds() - start;
        return spent < ms ? ms - spent : 0;
    };
    if (!await(false, left())) return false;
    while (!deferred_.empty()) {
        Deferred next = std::move(deferred_.front());
        deferred_.pop_front();
        if (!next.frameThread) {
            next.job();
            continue;
        }
        worker_.handOver(std::move(next.job));
        inFlight_ = true;
        if (!await(false, left())) return false;
    }
    return true;
}

bool FrameJobs::runWithin(FrameJob job, std::uint32_t ms) {
    if (stuck_) return false;
    worker_.handOver(std::move(job));
    inFlight_ = true;
    return await(false, ms);
}
