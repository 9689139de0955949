/*
 * Starts one thread with a chosen stack size, runs the caller's function on it and blocks until it
 * ends, through either the Windows or the POSIX thread calls. The function is handed over by
 * address, which holds because the caller's object outlives the wait.
 */
#include "tests/support/StackThread.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>

#include <process.h>
#else
#include <pthread.h>
#endif

namespace testsupport {
namespace {

#if defined(_WIN32)
unsigned __stdcall runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}
#else
void* runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}
#endif

}  // namespace

bool runWithStack(std::size_t bytes, const std::function<void()>& work) {
    // Both thread calls carry a plain void*, so const is cast away here and runWork restores it.
    void* arg = const_cast<std::function<void()>*>(&work);
#if defined(_WIN32)
    // The size is the stack's reservation, not only what is committed at first.
    const std::uintptr_t thread =
        _beginthreadex(nullptr, static_cast<unsigned>(bytes), runWork, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    return true;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    // A rejected size skips pthread_create through the &&, so thread is joined only when it was
    // really set.
    const bool made = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                      pthread_create(&thread, &attributes, runWork, arg) == 0;
    pthread_attr_destroy(&attributes);
    if (made) pthread_join(thread, nullptr);
    return made;
#endif
}

}  // namespace testsupport
