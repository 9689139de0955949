// The kit's mutex and its scope guard.
#pragma once

#include <mutex>

class KitMutex {
public:
    KitMutex() = default;
    KitMutex(const KitMutex&) = delete;
    KitMutex& operator=(const KitMutex&) = delete;

    void acquire() { m_.lock(); }
    void release() { m_.unlock(); }
    bool tryAcquire() { return m_.try_lock(); }

    // BasicLockable, so std::lock_guard works too.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::mutex m_;
};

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
