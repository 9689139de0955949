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

// Reads the layout version; false when it could not be read.
template <class In>
bool readVersion(In& in, unsigned& version) {
    version = 0;
    extractUnsigned(in, version);
    return ok(in);
}

// Reads the layout version and checks it against the versions the class can read. False when the
// restore is to stop: the version could not be read, or it is none of known (the data is then
// marked as newer, markNewerVersion).
template <class In>
bool readKnownVersion(In& in, unsigned& version, std::initializer_list<unsigned> known) {
    if (!readVersion(in, version)) return false;
    if (std::find(known.begin(), known.end(), version) != known.end()) return true;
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
