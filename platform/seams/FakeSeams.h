// Stand-ins for tests: a module loader with scripted modules, a counter that moves only when told,
// and message boxes that are recorded instead of shown. Install them with SeamOverride.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/seams/MessageBoxes.h"
#include "platform/seams/ModuleLoader.h"
#include "platform/seams/PerformanceCounter.h"

// Modules are added by file name with the names they export; every call is logged as a line:
// "load NAME -> #k" (or "-> null"), "proc #k NAME -> found|null", "free #k".
class FakeModuleLoader : public ModuleLoader {
public:
    struct Module {
        std::map<std::string, ModuleProc> exports;
        bool exportsEverything = false;
    };
    std::map<std::string, Module> modules;  // by file name, as given to loadLibrary
    std::vector<std::string> log;
    int loaded = 0;                          // loads not yet freed

    // Adds a module exporting these names (each resolves to dummyEntry unless set otherwise).
    Module& add(const std::string& fileName, const std::vector<std::string>& names = {}) {
        Module& m = modules[fileName];
        for (const std::string& n : names) m.exports[n] = &dummyEntry;
        return m;
    }

    ModuleHandle loadLibrary(const char* fileName) override {
        auto it = modules.find(fileName ? fileName : "");
        if (it == modules.end()) {
            log.push_back(std::string("load ") + (fileName ? fileName : "(null)") + " -> null");
            return nullptr;
        }
        handles_.push_back(it->first);
        ++loaded;
        log.push_back("load " + it->first + " -> #" + std::to_string(handles_.size()));
        return reinterpret_cast<ModuleHandle>(static_cast<std::uintptr_t>(handles_.size()));
    }
    ModuleProc procAddress(ModuleHandle module, const char* name) override {
        const std::size_t k = reinterpret_cast<std::uintptr_t>(module);
        ModuleProc result = nullptr;
        if (k >= 1 && k <= handles_.size()) {
            const Module& m = modules[handles_[k - 1]];
            auto e = m.exports.find(name);
            if (e != m.exports.end()) result = e->second;
            else if (m.exportsEverything) result = &dummyEntry;
        }
        log.push_back("proc #" + std::to_string(k) + " " + name + (result ? " -> found" : " -> null"));
        return result;
    }
    bool freeLibrary(ModuleHandle module) override {
        const std::size_t k = reinterpret_cast<std::uintptr_t>(module);
        log.push_back("free #" + std::to_string(k));
        if (k < 1 || k > handles_.size()) return false;
        --loaded;
        return true;
    }
    // The file name behind a handle this loader gave out ("" for any other).
    std::string nameOf(ModuleHandle module) const {
        const std::size_t k = reinterpret_cast<std::uintptr_t>(module);
        return k >= 1 && k <= handles_.size() ? handles_[k - 1] : std::string();
    }

    static void dummyEntry() {}

private:
    std::vector<std::string> handles_;  // handle k names handles_[k - 1]
};

// A counter that stands still until a test moves it.
class FakeCounter : public PerformanceCounter {
public:
    std::int64_t ticks = 0;
    std::int64_t ticksPerSecond = 1000000;
    std::int64_t ticksPerRead = 0;  // added after every read of now()

    std::int64_t now() override {
        const std::int64_t value = ticks;
        ticks += ticksPerRead;
        return value;
    }
    std::int64_t frequency() override { return ticksPerSecond; }
    void advanceSeconds(double seconds) { ticks += static_cast<std::int64_t>(seconds * ticksPerSecond); }
};

class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        void* owner;
        std::string text;
        std::string caption;
        unsigned type;
    };
    std::vector<Shown> shown;
    int answer = kIdOk;

    int show(void* owner, const char* text, const char* caption, unsigned type) override {
        shown.push_back({owner, text ? text : "", caption ? caption : "", type});
        return answer;
    }
};
