// The order of the frame thread's jobs, with the thread played by a script: a job handed over runs
// when the window thread waits for it, after the handlers of the messages that arrive during a
// dispatching wait (they may ask for jobs, or close). Each job logs its name and the thread it ran
// on; the jobs handed over take the times the test gives them, in the order they are handed over.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/FrameJobs.h"

namespace {

class ScriptedWorker : public FrameWorker {
public:
    std::vector<std::string> log;
    // The handlers that run during the next dispatching waits, one entry a wait; and during the next
    // waits that take only messages other threads send.
    std::deque<std::function<void()>> handlers;
    std::deque<std::function<void()>> sentHandlers;
    // Milliseconds each job handed over takes, in turn; none left: no time.
    std::deque<std::uint32_t> takes;
    std::uint32_t clock = 0;

    FrameJob job(const std::string& name) {
        return [this, name] { log.push_back(name + (onFrameThread_ ? "@frame" : "@window")); };
    }

    void handOver(FrameJob job) override {
        EXPECT_FALSE(pending_) << "a job handed over while another is in flight";
        pending_ = std::move(job);
        pendingTakes_ = 0;
        if (!takes.empty()) {
            pendingTakes_ = takes.front();
            takes.pop_front();
        }
    }
    bool wait(bool dispatching, std::uint32_t ms) override {
        std::deque<std::function<void()>>& arriving = dispatching ? handlers : sentHandlers;
        if (!arriving.empty()) {
            std::function<void()> handler = std::move(arriving.front());
            arriving.pop_front();
            handler();
        }
        if (!pending_) return true;  // a close run by a handler has waited for it already
        // A job that was not back in time stays out (the program ends without it).
        if (stuck_ || (ms != kForever && pendingTakes_ > ms)) {
            clock += ms == kForever ? 0 : ms;
            stuck_ = true;
            return false;
        }
        clock += pendingTakes_;
        onFrameThread_ = true;
        try {
            pending_();
        } catch (...) {
            failure_ = std::current_exception();
        }
        onFrameThread_ = false;
        pending_ = nullptr;
        return true;
    }
    std::exception_ptr takeFailure() override { return std::exchange(failure_, nullptr); }
    std::uint32_t milliseconds() override { return clock; }

private:
    FrameJob pending_;
    std::uint32_t pendingTakes_ = 0;
    std::exception_ptr failure_;
    bool onFrameThread_ = false;
    bool stuck_ = false;
};

using Log = std::vector<std::string>;

class FrameJobsTest : public ::testing::Test {
protected:
    ScriptedWorker worker;
    FrameJobs jobs{worker};
};

TEST_F(FrameJobsTest, WithNoJobInFlightAJobHasRunWhenItIsAskedFor) {
    jobs.onFrameThread(worker.job("start"));
    EXPECT_EQ(worker.log, Log{"start@frame"});
    jobs.whenDirectorFree(worker.job("pause"));
    EXPECT_EQ(worker.log, (Log{"start@frame", "pause@window"}));
    EXPECT_FALSE(jobs.busy());
}

// Handlers that run while a frame is in flight defer their jobs: each runs after the frame has
// returned and after those asked for before it, on its own thread, and all of them before the
// frame's caller goes on.
TEST_F(FrameJobsTest, JobsAskedForDuringAJobRunAfterItInOrder) {
    worker.handlers.push_back([&] {
        EXPECT_TRUE(jobs.busy());
        jobs.onFrameThread(worker.job("F1"));
        jobs.whenDirectorFree(worker.job("mouse"));
        jobs.onFrameThread(worker.job("F3"));
        worker.log.push_back("handled");
    });
    worker.handlers.push_back([&] { jobs.whenDirectorFree(worker.job("key during F1")); });
    jobs.onFrameThread(worker.job("frame"));
    EXPECT_EQ(worker.log,
              (Log{"handled", "frame@frame", "F1@frame", "mouse@window", "F3@frame", "key during F1@window"}));
    EXPECT_FALSE(jobs.busy());
}

// A close during a frame waits for the frame and for what was deferred behind it, within its time,
// and then runs its own last job. When any of them does not return in time, the close ends without
// it: nothing after it runs, now or later.
TEST_F(FrameJobsTest, CloseWaitsForTheJobsInFlightWithinItsTime) {
    struct Case {
        const char* name;
        std::uint32_t frameTakes, deferredTakes;
        bool settles;
        Log log;
    };
    const Case cases[] = {
        {"quick",           100, 100, true,  {"frame@frame", "F3@frame", "store@window", "release@frame", "closed"}},
        {"frame stuck",     500, 0,   false, {}},
        {"deferred stuck",  300, 200, false, {"frame@frame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorker w;
        FrameJobs js(w);
        w.takes = {c.frameTakes, c.deferredTakes};
        w.handlers.push_back([&] {
            js.onFrameThread(w.job("F3"));
            js.whenDirectorFree(w.job("store"));
            const std::uint32_t asked = w.clock;
            const bool settled = js.settle(400);
            EXPECT_EQ(settled, c.settles);
            EXPECT_LE(w.clock - asked, 400u);
            if (!settled) {
                EXPECT_TRUE(js.stuck());
                EXPECT_FALSE(js.runWithin(w.job("release"), 400));
                js.onFrameThread(w.job("after"));
                js.whenDirectorFree(w.job("after"));
                return;  // the program ends here
            }
            EXPECT_TRUE(js.runWithin(w.job("release"), 400));
            w.log.push_back("closed");
        });
        js.onFrameThread(w.job("frame"));
        EXPECT_EQ(w.log, c.log);
    }
}

// Messages that other threads send are taken while a close waits for the release of GL: what their
// handlers ask for is deferred until the release has returned, and runs before the close goes on.
TEST_F(FrameJobsTest, JobsAskedForWhileTheCloseWaitsRunAfterTheRelease) {
    worker.sentHandlers.push_back([&] {
        jobs.whenDirectorFree(worker.job("pause"));
        jobs.onFrameThread(worker.job("paint"));
    });
    EXPECT_TRUE(jobs.settle(400));
    EXPECT_TRUE(jobs.runWithin(worker.job("release"), 400));
    EXPECT_EQ(worker.log, (Log{"release@frame", "pause@window", "paint@frame"}));
    EXPECT_FALSE(jobs.busy());
}

// A job that throws on the frame thread passes the exception on to the caller that waited for it;
// the jobs asked for later run as before.
TEST_F(FrameJobsTest, AFailedJobPassesItsExceptionOn) {
    EXPECT_THROW(jobs.onFrameThread([] { throw std::runtime_error("frame"); }), std::runtime_error);
    EXPECT_FALSE(jobs.busy());
    jobs.onFrameThread(worker.job("next"));
    EXPECT_EQ(worker.log, Log{"next@frame"});
}

}  // namespace
