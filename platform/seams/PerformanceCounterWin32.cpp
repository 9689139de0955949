/*
 * Reads the Windows performance counter, turning a failed query into 0, so code that divides by
 * the frequency has to check it for 0 first.
 */
#include <windows.h>

#include "platform/seams/PerformanceCounter.h"

namespace {

class Win32Counter : public PerformanceCounter {
public:
    std::int64_t now() override {
        LARGE_INTEGER value;
        return QueryPerformanceCounter(&value) ? value.QuadPart : 0;
    }
    std::int64_t frequency() override {
        LARGE_INTEGER value;
        return QueryPerformanceFrequency(&value) ? value.QuadPart : 0;
    }
};

}  // namespace

PerformanceCounter& PerformanceCounter::system() {
    static Win32Counter counter;
    return counter;
}
