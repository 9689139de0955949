// Stand-ins for tests: a module loader with scripted modules, a counter that moves only when told,
// message boxes that are recorded instead of shown, and a registry in memory. Install them with
// SeamOverride.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/seams/MessageBoxes.h"
#include "platform/seams/ModuleLoader.h"
#include "platform/seams/PerformanceCounter.h"
#include "platform/seams/RegistrySeam.h"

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
    int loaded = 0;  // loads not yet freed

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
            if (e != m.exports.end())
                result = e->second;
            else if (m.exportsEverything)
                result = &dummyEntry;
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

// Keys by their full path below the user's root ("Software\Korvane\Saver"), each with its class
// string and its values (type and bytes, as stored). An open key is a pointer to its entry; the
// root is the key "". Paths are compared exactly.
class FakeRegistry : public Registry {
public:
    struct Value {
        std::uint32_t type = 0;
        std::vector<unsigned char> bytes;
        bool operator==(const Value& other) const { return type == other.type && bytes == other.bytes; }
    };
    struct KeyEntry {
        std::string keyClass;
        std::map<std::string, Value> values;
        bool operator==(const KeyEntry& other) const { return keyClass == other.keyClass && values == other.values; }
    };
    std::map<std::string, KeyEntry> keys{{"", KeyEntry{}}};
    int openKeys = 0;  // opened or created and not yet closed
    // Every key opened or created and every value asked for or written, in order: "open PATH",
    // "create PATH", "read PATH\NAME", "write PATH\NAME" (a key's path as stored, the root "").
    std::vector<std::string> log;

    static Value text(const std::string& characters) {  // with its terminating NUL
        Value v{kString, std::vector<unsigned char>(characters.begin(), characters.end())};
        v.bytes.push_back(0);
        return v;
    }
    static Value dword(std::uint32_t number) {
        Value v{kDword, {}};
        for (int i = 0; i < 4; ++i) v.bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
        return v;
    }
    // Stores a value, making its key and the keys above it.
    void put(const std::string& path, const std::string& name, const Value& value) { make(path).values[name] = value; }
    // The stored value (type 0 and no bytes when there is none).
    Value get(const std::string& path, const std::string& name) const {
        auto key = keys.find(path);
        if (key == keys.end()) return {};
        auto value = key->second.values.find(name);
        return value == key->second.values.end() ? Value{} : value->second;
    }

    Key userRoot() override { return &*keys.find(""); }
    long openKey(Key parent, const char* path, Key& key) override {
        const std::string full = below(parent, path);
        log.push_back("open " + full);
        auto found = keys.find(full);
        key = found == keys.end() ? nullptr : &*found;
        if (!key) return kNotFound;
        ++openKeys;
        return kSuccess;
    }
    long createKey(Key parent, const char* path, const char* keyClass, Key& key) override {
        const std::string full = below(parent, path);
        log.push_back("create " + full);
        const bool isNew = !keys.count(full);
        KeyEntry& entry = make(full);
        if (isNew && keyClass) entry.keyClass = keyClass;
        key = &*keys.find(full);
        ++openKeys;
        return kSuccess;
    }
    long closeKey(Key) override {
        --openKeys;
        return kSuccess;
    }
    bool readValue(Key key, const char* name, std::uint32_t& type, std::vector<unsigned char>& data) override {
        log.push_back("read " + entry(key).first + "\\" + name);
        const auto& values = entry(key).second.values;
        auto found = values.find(name);
        if (found == values.end()) return false;
        type = found->second.type;
        data = found->second.bytes;
        return true;
    }
    long writeValue(Key key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) override {
        log.push_back("write " + entry(key).first + "\\" + name);
        const auto* bytes = static_cast<const unsigned char*>(data);
        entry(key).second.values[name] = Value{type, std::vector<unsigned char>(bytes, bytes + size)};
        return kSuccess;
    }

private:
    using Entry = std::pair<const std::string, KeyEntry>;
    static Entry& entry(Key key) { return *static_cast<Entry*>(key); }
    static std::string below(Key parent, const char* path) {
        const std::string& at = entry(parent).first;
        return at.empty() ? std::string(path) : at + "\\" + path;
    }
    KeyEntry& make(const std::string& path) {
        for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1))
            keys[path.substr(0, cut)];
        return keys[path];
    }
};
