#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/WholeFile.h"

namespace scenetest {

const char* encName(Enc e) { return e == Enc::Stream ? "stream" : "file"; }

Bytes& Bytes::u8(std::uint8_t v) {
    b_.push_back(static_cast<char>(v));
    return *this;
}
Bytes& Bytes::u16(std::uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
}
Bytes& Bytes::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    return *this;
}
Bytes& Bytes::i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
Bytes& Bytes::f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
}
Bytes& Bytes::raw(const std::string& s) {
    b_ += s;
    return *this;
}
Bytes& Bytes::kstr(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    if (enc_ == Enc::Stream) u32(static_cast<std::uint32_t>(s.size()));
    return raw(s);
}
Bytes& Bytes::record(std::uint16_t id, const std::string& contents) {
    if (enc_ == Enc::Stream) {
        u8(':').u16(id).u8('{').raw(contents).u8('}');
    } else {
        u16(id).raw(contents);
    }
    return *this;
}
Bytes& Bytes::ref(std::int32_t index) {
    if (enc_ == Enc::Stream)
        u8('@');
    else
        u16(0xFFFF);
    return i32(index);
}

std::string outerRecord(Enc e, std::uint16_t id, const std::string& contents) {
    Bytes b(e);
    if (e == Enc::File) b.u32(0x8888);
    b.record(id, contents);
    return b.str();
}

namespace {
std::string tempName() {
    static std::atomic<int> counter{0};
    return "scene_test_" + std::to_string(counter++) + ".bin";
}
}  // namespace

std::string save(Enc e, const RWCollectable& obj) {
    if (e == Enc::Stream) {
        std::stringbuf buf;
        BinaryOutStream s(&buf);
        obj.saveObject(s);
        return buf.str();
    }
    const std::string path = tempName();
    {
        BinaryFile f(path.c_str(), "wb");
        obj.saveObject(f);
    }
    std::string bytes = testsupport::readWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

std::string contentsOf(Enc e, const std::string& record) {
    if (e == Enc::Stream) return record.substr(4, record.size() - 5);
    return record.substr(6);
}

namespace {
template <class F>
auto withFile(const std::string& bytes, F&& f) {
    const std::string path = tempName();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } remover{path};
    BinaryFile file(path.c_str(), "rb");
    return f(file);
}
}  // namespace

bool restoreInto(Enc e, const std::string& record, RWCollectable& target) {
    if (e == Enc::Stream) {
        MemoryStreamBuffer buf(record.data(), record.size());
        BinaryInStream s(&buf);
        RWCollectable* r = restoreObject(s, &target);
        return r == &target && s.good();
    }
    return withFile(record, [&](BinaryFile& f) {
        RWCollectable* r = restoreObject(f, &target);
        return r == &target && !f.hasError() && !f.atEnd();
    });
}

void restoreDamaged(const std::string& record, Enc e, const std::function<RWCollectable*()>& make,
                    const std::function<void(RWCollectable&)>& use, std::size_t cutStep,
                    const RestoreFunction& restore) {
    auto attempt = [&](const std::string& bytes) {
        std::unique_ptr<RWCollectable> target(make());
        bool thrown = false;
        try {
            restore(e, bytes, *target);
        } catch (const RWxmsg&) {
            thrown = true;
        }
        // A restore that failed quietly still leaves a usable object; after an exception the
        // loader only destroys what was read.
        if (!thrown) use(*target);
    };
    for (std::size_t n = 0; n < record.size(); n += cutStep) attempt(record.substr(0, n));
    for (std::size_t i = 0; i < record.size(); ++i) {
        for (unsigned char x : {0xFFu, 0x01u, 0x80u}) {
            std::string bytes = record;
            bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ x);
            attempt(bytes);
        }
    }
}

RWCollectable* restoreNew(Enc e, const std::string& record, bool* good) {
    if (e == Enc::Stream) {
        MemoryStreamBuffer buf(record.data(), record.size());
        BinaryInStream s(&buf);
        RWCollectable* r = restoreObject(s);
        if (good) *good = s.good() != 0;
        return r;
    }
    return withFile(record, [&](BinaryFile& f) {
        RWCollectable* r = restoreObject(f);
        if (good) *good = !f.hasError() && !f.atEnd();
        return r;
    });
}

std::string nodePart(Enc e, const std::string& name) {
    Bytes b(e);
    b.u32(102).kstr(name).ref(0).ref(0).u32(3);
    b.record(0x8028, Bytes(e).u32(0).str());
    b.f32(-1.0f);
    return b.str();
}

void expectStoredContents(const char* what, const RWCollectable& obj, const std::function<std::string(Enc)>& expected) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(std::string(what) + ", " + encName(e));
        const std::string record = save(e, obj);
        EXPECT_EQ(contentsOf(e, record), expected(e));
        if (e == Enc::File) {
            EXPECT_EQ(obj.recordSize(), record.size());
        }
    }
}

}  // namespace scenetest
