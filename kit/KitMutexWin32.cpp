// KitMutex on Windows: a critical section. (Elsewhere KitMutex is a std::mutex, all in the header;
// this file then compiles to nothing, so builds that take every kit source need not leave it out.)
#if defined(_WIN32)
#include "kit/KitMutex.h"

#include <windows.h>

#include <new>

namespace {

CRITICAL_SECTION* sectionOf(unsigned char* storage) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

static_assert(sizeof(CRITICAL_SECTION) == (sizeof(void*) == 8 ? 40 : 24), "KitMutex holds one critical section");
static_assert(alignof(CRITICAL_SECTION) <= alignof(void*), "KitMutex storage is aligned for a critical section");

KitMutex::KitMutex() { InitializeCriticalSection(new (section_) CRITICAL_SECTION); }
KitMutex::~KitMutex() { DeleteCriticalSection(sectionOf(section_)); }
void KitMutex::acquire() { EnterCriticalSection(sectionOf(section_)); }
void KitMutex::release() { LeaveCriticalSection(sectionOf(section_)); }
bool KitMutex::tryAcquire() { return TryEnterCriticalSection(sectionOf(section_)) != 0; }
#endif
