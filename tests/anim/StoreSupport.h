// Helpers for the stored-form tests: a byte builder, saving to bytes and restoring from bytes in
// both encodings.
#pragma once

#include "persistence/Persistence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace animtest {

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

// Little-endian byte builder.
class B {
public:
    B& u8(unsigned v) {
        b_.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    B& ch(char c) { return u8(static_cast<unsigned char>(c)); }
    B& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    B& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    B& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    B& f32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    B& bytes(const Bytes& more) {
        b_.insert(b_.end(), more.begin(), more.end());
        return *this;
    }
    // Stream encoding: a new-object record header / end, a nil or back reference.
    B& open(unsigned classId) { return ch(':').u16(classId).ch('{'); }
    B& close() { return ch('}'); }
    B& ref(std::int32_t index) { return ch('@').i32(index); }
    B& nil() { return ref(0); }
    // File encoding: header, record tag, back reference.
    B& magic() { return u32(0x8888); }
    B& fileRef(std::int32_t index) { return u16(0xFFFF).i32(index); }
    B& fileNil() { return fileRef(0); }
    Bytes get() const { return b_; }
    operator Bytes() const { return b_; }

private:
    Bytes b_;
};

inline Bytes streamBytes(const RWCollectable& obj) {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    obj.saveObject(s);
    const std::string str = buf.str();
    return Bytes(str.begin(), str.end());
}

class TempFile {
public:
    TempFile() {
        static std::atomic<int> counter{0};
        path_ = (std::filesystem::temp_directory_path() /
                 ("vantrel-anim-" + std::to_string(counter++) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin"))
                    .string();
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }
    void write(const Bytes& contents) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!contents.empty()) std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
    }
    Bytes read() const {
        Bytes out;
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return out;
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        return out;
    }

private:
    std::string path_;
};

inline Bytes fileBytes(const RWCollectable& obj) {
    TempFile tmp;
    {
        BinaryFile f(tmp.path(), "wb");
        obj.saveObject(f);
    }
    return tmp.read();
}

// Outcome of a restore from bytes.
struct Restored {
    RWCollectable* result = nullptr;
    bool ok = false;      // a result and a clean stream or file
    bool threw = false;   // an RWxmsg left the restore
};

inline Restored restoreStream(const Bytes& bytes, RWCollectable* target) {
    Restored r;
    MemoryStreamBuffer buf(bytes.data(), bytes.size());
    BinaryInStream s(&buf);
    try {
        r.result = restoreObject(s, target);
        r.ok = r.result && s.good();
    } catch (const RWxmsg&) {
        r.threw = true;
    }
    return r;
}

inline Restored restoreFile(const Bytes& bytes, RWCollectable* target) {
    Restored r;
    TempFile tmp;
    tmp.write(bytes);
    BinaryFile f(tmp.path(), "rb");
    try {
        r.result = restoreObject(f, target);
        r.ok = r.result && !f.atEnd() && !f.hasError();
    } catch (const RWxmsg&) {
        r.threw = true;
    }
    return r;
}

enum class Encoding { Stream, File };

inline const char* name(Encoding e) { return e == Encoding::Stream ? "stream" : "file"; }

inline Bytes save(Encoding e, const RWCollectable& obj) {
    return e == Encoding::Stream ? streamBytes(obj) : fileBytes(obj);
}

inline Restored restore(Encoding e, const Bytes& bytes, RWCollectable* target) {
    return e == Encoding::Stream ? restoreStream(bytes, target) : restoreFile(bytes, target);
}

// Restores into target and saves again: the bytes must come back unchanged.
inline void expectRoundTrip(Encoding e, const RWCollectable& original, RWCollectable& fresh) {
    const Bytes first = save(e, original);
    const Restored r = restore(e, first, &fresh);
    ASSERT_TRUE(r.ok) << name(e) << " restore failed; threw=" << r.threw;
    EXPECT_EQ(hex(save(e, fresh)), hex(first)) << name(e);
    if (e == Encoding::File) {
        EXPECT_EQ(first.size(), original.recordSize());
    }
}

}  // namespace animtest
