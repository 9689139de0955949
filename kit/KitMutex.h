// The kit's mutex and its scope guard.
#pragma once

#if !defined(_WIN32)
#include <mutex>
#endif

class KitMutex {
public:
    KitMutex();
    ~KitMutex();
    KitMutex(const KitMutex&) = delete;
    KitMutex& operator=(const KitMutex&) = delete;

    void acquire();
    void release();
    bool tryAcquire();

    // BasicLockable, so std::lock_guard works too.
    void lock() { acquire(); }
    void unlock() { release(); }
    bool try_lock() { return tryAcquire(); }

private:
#if defined(_WIN32)
    // The system's critical section, kept here by size so that this header needs no <windows.h>.
    // Windows builds link no thread library (no winpthread), which keeps the shipped programs
    // loadable on older Windows versions; KitMutexWin32.cpp checks the size.
    alignas(void*) unsigned char section_[sizeof(void*) == 8 ? 40 : 24];
#else
    std::mutex m_;
#endif
};

#if !defined(_WIN32)
inline KitMutex::KitMutex() = default;
inline KitMutex::~KitMutex() = default;
inline void KitMutex::acquire() { m_.lock(); }
inline void KitMutex::release() { m_.unlock(); }
inline bool KitMutex::tryAcquire() { return m_.try_lock(); }
#endif

// Holds a KitMutex for the lifetime of the scope.
class KitMutexLock {
public:
    explicit KitMutexLock(KitMutex& m) : m_(m) { m_.acquire(); }
    ~KitMutexLock() { m_.release(); }
    KitMutexLock(const KitMutexLock&) = delete;
    KitMutexLock& operator=(const KitMutexLock&) = delete;

private:
    KitMutex& m_;
};
