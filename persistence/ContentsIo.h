// Small helpers for stored classes: one set of overloads per stored encoding, so that a class
// writes its restore and save bodies once as templates over the stream or file type (see
// PERSISTENT_CONTENTS_TEMPLATES in RWCollectable.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "persistence/Persistence.h"

namespace contentsio {

// ---- state --------------------------------------------------------------------------------

inline bool ok(VirtualInStream& s) { return s.good() != 0; }
inline bool ok(BinaryFile& f) { return !f.atEnd() && !f.hasError(); }

// Damaged data: the whole restore fails (stream fail bit; file format error).
inline void fail(VirtualInStream& s) { setStreamFail(s); }
inline void fail(BinaryFile& f) { f.markFailed(); }

// The stored layout versions a class reads: every version (read and not compared), every version
// up to the newest, a range, or a list of exact versions. Classes differ here, and stored files
// rely on what each reads.
class KnownVersions {
public:
    static constexpr KnownVersions any() { return KnownVersions(0, ~0u); }
    static constexpr KnownVersions upTo(unsigned newest) { return KnownVersions(0, newest); }
    static constexpr KnownVersions range(unsigned oldest, unsigned newest) { return KnownVersions(oldest, newest); }
    // Exactly these (at most four).
    constexpr KnownVersions(std::initializer_list<unsigned> exact) {
        for (unsigned v : exact)
            if (count_ < kMaxExact) exact_[count_++] = v;
    }
    constexpr bool accepts(unsigned version) const {
        if (count_ == 0) return oldest_ <= version && version <= newest_;
        for (std::size_t i = 0; i < count_; ++i)
            if (exact_[i] == version) return true;
        return false;
    }

private:
    static constexpr std::size_t kMaxExact = 4;
    constexpr KnownVersions(unsigned oldest, unsigned newest) : oldest_(oldest), newest_(newest) {}
    unsigned oldest_ = 0;
    unsigned newest_ = 0;
    unsigned exact_[kMaxExact] = {};
    std::size_t count_ = 0;
};

// Reads the layout version and checks it against the versions the class reads. False when the
// restore is to stop: the version could not be read, or known does not accept it (the data is then
// marked as newer, markNewerVersion, and nothing after the version is read).
template <class In>
bool readVersion(In& in, unsigned& version, KnownVersions known) {
    version = 0;
    extractUnsigned(in, version);
    if (!ok(in)) return false;
    if (known.accepts(version)) return true;
    markNewerVersion(in);
    return false;
}

// ---- reading ------------------------------------------------------------------------------

inline std::int32_t readI32(VirtualInStream& s) {
    int v = 0;
    s.readInt(v);
    return static_cast<std::int32_t>(v);
}
inline std::int32_t readI32(BinaryFile& f) {
    int v = 0;
    if (!f.readInt(v)) v = 0;
    return static_cast<std::int32_t>(v);
}
inline std::uint32_t readU32(VirtualInStream& s) {
    unsigned v = 0;
    s.readUInt(v);
    return static_cast<std::uint32_t>(v);
}
inline std::uint32_t readU32(BinaryFile& f) {
    unsigned v = 0;
    if (!f.readUInt(v)) v = 0;
    return static_cast<std::uint32_t>(v);
}
inline float readF32(VirtualInStream& s) {
    float v = 0.0f;
    s.readFloat(v);
    return v;
}
inline float readF32(BinaryFile& f) {
    float v = 0.0f;
    if (!f.readFloat(v)) v = 0.0f;
    return v;
}
inline void readF32s(VirtualInStream& s, float* p, std::size_t n) { s.readFloats(p, n); }
inline void readF32s(BinaryFile& f, float* p, std::size_t n) { f.readFloats(p, n); }
inline void readBytes(VirtualInStream& s, unsigned char* p, std::size_t n) { s.readUChars(p, n); }
inline void readBytes(BinaryFile& f, unsigned char* p, std::size_t n) { f.readChars(reinterpret_cast<char*>(p), n); }

// Skips n bytes (the caller has checked that they are there), in pieces.
template <class In>
void skipBytes(In& in, std::uint64_t n) {
    unsigned char buf[4096];
    while (n > 0 && ok(in)) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof buf));
        readBytes(in, buf, k);
        n -= k;
    }
}

// Reads a stored element count of elements of bytesEach bytes. False when the restore is to stop:
// the count could not be read, or it is negative (the restore then fails) or claims more than the
// bytes that are left (checkCount).
template <class In>
bool readCount(In& in, std::uint64_t bytesEach, std::int32_t& count) {
    count = readI32(in);
    if (!ok(in)) return false;
    if (count < 0) {
        fail(in);
        return false;
    }
    return checkCount(in, static_cast<std::uint64_t>(count), bytesEach);
}

// ---- writing ------------------------------------------------------------------------------

inline void writeI32(VirtualOutStream& s, std::int32_t v) { s.writeInt(static_cast<int>(v)); }
inline void writeI32(BinaryFile& f, std::int32_t v) { f.writeInt(static_cast<int>(v)); }
inline void writeU32(VirtualOutStream& s, std::uint32_t v) { s.writeUInt(static_cast<unsigned>(v)); }
inline void writeU32(BinaryFile& f, std::uint32_t v) { f.writeUInt(static_cast<unsigned>(v)); }
inline void writeF32(VirtualOutStream& s, float v) { s.writeFloat(v); }
inline void writeF32(BinaryFile& f, float v) { f.writeFloat(v); }
inline void writeF32s(VirtualOutStream& s, const float* p, std::size_t n) { s.writeFloats(p, n); }
inline void writeF32s(BinaryFile& f, const float* p, std::size_t n) { f.writeFloats(p, n); }
inline void writeBytes(VirtualOutStream& s, const unsigned char* p, std::size_t n) { s.writeUChars(p, n); }
inline void writeBytes(BinaryFile& f, const unsigned char* p, std::size_t n) {
    f.writeChars(reinterpret_cast<const char*>(p), n);
}
// Writes n zero bytes.
template <class Out>
void writeZeros(Out& out, std::uint64_t n) {
    static const unsigned char zeros[1024] = {};
    while (n > 0) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof zeros));
        writeBytes(out, zeros, k);
        n -= k;
    }
}

// Reads an i32 and stores it in target only when the read succeeded (a stream still good after
// the read; a file read that answered true); otherwise target keeps its value.
inline void readI32Into(VirtualInStream& s, std::int32_t& target) {
    int v = 0;
    s.readInt(v);
    if (s.good()) target = v;
}
inline void readI32Into(BinaryFile& f, std::int32_t& target) {
    int v = 0;
    if (f.readInt(v)) target = v;
}

}  // namespace contentsio
