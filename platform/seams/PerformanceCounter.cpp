/*
 * Counts ticks as nanoseconds of the steady clock; now and frequency must keep the same unit,
 * since callers divide one by the other to get seconds.
 */
#include "platform/seams/PerformanceCounter.h"

#if !defined(_WIN32)
#include <chrono>

namespace {

class SteadyClockCounter : public PerformanceCounter {
public:
    std::int64_t now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t frequency() override { return 1000000000; }
};

}  // namespace

PerformanceCounter& PerformanceCounter::system() {
    static SteadyClockCounter counter;
    return counter;
}
#endif
