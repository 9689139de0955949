// The high-resolution performance counter (QueryPerformanceCounter, QueryPerformanceFrequency).
#pragma once

#include <cstdint>

#include "platform/seams/Seam.h"

class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;
    // The counter now, in ticks.
    virtual std::int64_t now() = 0;
    // Ticks per second; 0 when there is no counter.
    virtual std::int64_t frequency() = 0;

    // The system's counter (outside Windows a monotonic clock in nanoseconds).
    static PerformanceCounter& system();
};

inline PerformanceCounter& performanceCounter() { return Seam<PerformanceCounter>::current(); }
