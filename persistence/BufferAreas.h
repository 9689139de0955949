// The get and put areas of any std::streambuf, for the binary streams: a value is copied straight
// out of the bytes the buffer holds ready (or into the room it has), with no call into the buffer.
// The buffer's own operations (underflow, overflow, sync) run only when an area runs out, so a
// read or write takes nothing ahead of the caller and leaves the buffer where one bulk get or put
// would have left it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <streambuf>

class BufferAreas : public std::streambuf {
public:
    BufferAreas() = delete;

    // The bytes ready in the get area.
    static std::size_t readable(const std::streambuf* b) { return static_cast<std::size_t>(end(b) - next(b)); }
    // Copies n bytes out of the get area (n <= readable(b)).
    static void take(std::streambuf* b, void* p, std::size_t n) {
        if (n) std::memcpy(p, next(b), n);
        skip(b, n);
    }
    // The bytes ready in the get area, to look at before taking them (readable(b) of them).
    static const char* ready(const std::streambuf* b) { return next(b); }
    // Passes over n bytes of the get area (n <= readable(b)).
    static void drop(std::streambuf* b, std::size_t n) { skip(b, n); }
    // The room left in the put area.
    static std::size_t writable(const std::streambuf* b) { return static_cast<std::size_t>(room(b) - put(b)); }
    // Copies n bytes into the put area (n <= writable(b)).
    static void give(std::streambuf* b, const void* p, std::size_t n) {
        if (n) std::memcpy(put(b), p, n);
        advance(b, n);
    }
    // The largest count a single step of an area may take (the areas count in int).
    static constexpr std::size_t kMaxStep = INT_MAX;

private:
    // Pointers to the protected members, formed through this class: they apply to every buffer.
    static char* next(const std::streambuf* b) { return (b->*&BufferAreas::gptr)(); }
    static char* end(const std::streambuf* b) { return (b->*&BufferAreas::egptr)(); }
    static char* put(const std::streambuf* b) { return (b->*&BufferAreas::pptr)(); }
    static char* room(const std::streambuf* b) { return (b->*&BufferAreas::epptr)(); }
    static void skip(std::streambuf* b, std::size_t n) { (b->*&BufferAreas::gbump)(static_cast<int>(n)); }
    static void advance(std::streambuf* b, std::size_t n) { (b->*&BufferAreas::pbump)(static_cast<int>(n)); }
};
