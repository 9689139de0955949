// Helpers for the stored-form tests: a byte builder, saving to bytes and restoring from bytes in
// both encodings.
#pragma once

#include "../persistence/TestSupport.h"
#include "persistence/Persistence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace animtest {

// Byte buffers, temporary files and saving to bytes are shared with the persistence tests.
using testsupport::Bytes;
using testsupport::fileBytes;
using testsupport::hex;
using testsupport::streamBytes;
using testsupport::TempFile;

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

// A class registered under id and name, both ways, whose registry-made object answers id and layout
// version 100; isNew (when given) checks what that new object holds.
inline void expectRegistered(ClassId id, const char* name,
                             const std::function<void(const RWCollectable&)>& isNew = nullptr) {
    SCOPED_TRACE(name);
    EXPECT_EQ(classNameOf(id), name);
    EXPECT_EQ(classIdOf(name), id);
    std::unique_ptr<RWCollectable> made(createObject(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->classId(), id);
    EXPECT_EQ(made->layoutVersion(), 100u);
    if (isNew) isNew(*made);
}

}  // namespace animtest
