// Stand-ins for the director tests: a cursor and keyboard that the test moves and presses, and a
// folder listing that records what it was asked for.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/seams/DirectorySeam.h"
#include "platform/seams/InputSeam.h"

class FakeInput : public InputSource {
public:
    bool cursorKnown = true;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::set<int> keysDown;
    bool waiting = false;  // input waits in the message queue
    void* shownCursor = reinterpret_cast<void*>(std::uintptr_t{0xA1});  // the system's arrow
    std::vector<void*> cursorCalls;                                      // arguments of setCursor
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;            // setCursorPosition

    void moveTo(std::int32_t nx, std::int32_t ny) {
        x = nx;
        y = ny;
    }
    void press(int key) { keysDown.insert(key); }
    void release(int key) { keysDown.erase(key); }
    void releaseAll() { keysDown.clear(); }

    bool cursorPosition(std::int32_t& ox, std::int32_t& oy) override {
        if (!cursorKnown) return false;
        ox = x;
        oy = y;
        return true;
    }
    void* setCursor(void* cursor) override {
        cursorCalls.push_back(cursor);
        void* before = shownCursor;
        shownCursor = cursor;
        return before;
    }
    bool setCursorPosition(std::int32_t nx, std::int32_t ny) override {
        moves.emplace_back(nx, ny);
        moveTo(nx, ny);
        return true;
    }
    std::uint16_t asyncKeyState(int key) override {
        // The low bit ("pressed since the last call") must not be taken for "down".
        return keysDown.count(key) ? 0x8001 : 0x0001;
    }
    bool inputWaiting() override { return waiting; }
};

class FakeLister : public DirectoryLister {
public:
    std::vector<std::string> names;     // what every search returns
    std::vector<std::string> patterns;  // what was asked

    std::vector<std::string> findFiles(const std::string& pattern) override {
        patterns.push_back(pattern);
        return names;
    }
};
