// Helpers for the persistence tests: byte buffers, temporary files and save/restore round trips.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "persistence/Persistence.h"
#include "tests/support/WholeFile.h"

namespace testsupport {

using Bytes = std::vector<unsigned char>;

inline std::string hex(const Bytes& b) {
    std::string out;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

inline Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs a writer against a BinaryOutStream and returns the bytes written.
inline Bytes streamBytes(const std::function<void(VirtualOutStream&)>& write) {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    write(s);
    return toBytes(buf.str());
}

inline Bytes streamBytes(const RWCollectable& obj) {
    return streamBytes([&](VirtualOutStream& s) { obj.saveObject(s); });
}

// A file in the temporary folder, removed when the object goes.
class TempFile {
public:
    TempFile() {
        static std::atomic<int> counter{0};
        path_ = (std::filesystem::temp_directory_path() /
                 ("vantrel-persist-" + std::to_string(counter++) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin"))
                    .string();
        std::remove(path_.c_str());
    }
    explicit TempFile(const Bytes& contents) : TempFile() { write(contents); }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* path() const { return path_.c_str(); }
    void write(const Bytes& contents) const {
        if (!testsupport::writeWholeFile(path_, contents)) throw std::runtime_error("cannot write " + path_);
    }
    Bytes read() const { return testsupport::readWholeFile<Bytes>(path_); }

private:
    std::string path_;
};

// Runs a writer against a BinaryFile and returns the bytes of the file.
inline Bytes fileBytes(const std::function<void(BinaryFile&)>& write) {
    TempFile tmp;
    {
        BinaryFile f(tmp.path(), "wb");
        write(f);
    }
    return tmp.read();
}

inline Bytes fileBytes(const RWCollectable& obj) {
    return fileBytes([&](BinaryFile& f) { obj.saveObject(f); });
}

// An input stream over fixed bytes.
struct In {
    explicit In(const Bytes& b) : data(b), buf(data.data(), data.size()), s(&buf) {}
    Bytes data;
    MemoryStreamBuffer buf;
    BinaryInStream s;
};

// A binary file holding fixed bytes, open for reading.
struct FileIn {
    explicit FileIn(const Bytes& b) : tmp(b), f(tmp.path(), "rb") {}
    TempFile tmp;
    BinaryFile f;
};

}  // namespace testsupport
