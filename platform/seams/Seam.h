// Seam<T>: the process-wide choice of an implementation of one platform service. current() is
// the installed stand-in, or the system implementation when none is installed. Tests install a
// fake for their duration with SeamOverride.
#pragma once

template <typename Service>
class Seam {
public:
    // The service in use.
    static Service& current() { return installed() ? *installed() : Service::system(); }
    // Installs a stand-in (null goes back to the system implementation); returns the previous one.
    static Service* install(Service* service) {
        Service* previous = installed();
        installed() = service;
        return previous;
    }

private:
    static Service*& installed() {
        static Service* service = nullptr;
        return service;
    }
};

// Installs a stand-in for the lifetime of this object, then restores what was there before.
template <typename Service>
class SeamOverride {
public:
    explicit SeamOverride(Service& standIn) : previous_(Seam<Service>::install(&standIn)) {}
    ~SeamOverride() { Seam<Service>::install(previous_); }
    SeamOverride(const SeamOverride&) = delete;
    SeamOverride& operator=(const SeamOverride&) = delete;

private:
    Service* previous_;
};
