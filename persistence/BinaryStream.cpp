/*
 * Moves raw little-endian values and counted strings between memory and a std::streambuf. Bulk
 * reads end in readBytes and bulk writes in writeBytes: both copy through the buffer's own area
 * when the whole count fits, else call sgetn or sputn and retry until the count is met or nothing
 * more moves. A short transfer shows only in the state word, with eofbit and failbit for reads and
 * failbit for writes. A transfer starts without looking at that word, so callers must test it
 * afterwards. Long values take 4 bytes in the stream, whatever their size in memory.
 */
#include "persistence/BinaryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The stored formats copy the in-memory bytes of values: a little-endian host is required."
#endif

// ---- BinaryInStream ----------------------------------------------------------------------------

void BinaryStreamState::clear(int state) {
    // Stores the whole word rather than adding bits, which is why callers that report a failure
    // pass rdstate() | bits; clear(0) resets everything.
    KitMutexLock guard(stateLock_);
    state_ = state;
}

BinaryInStream::BinaryInStream(std::istream& s) : BinaryInStream(s.rdbuf()) {}

// A null b is kept as it is, so the code that touches buf_ tests it first.
BinaryInStream::BinaryInStream(std::streambuf* b) : BinaryStreamState(b ? 0 : badbit), buf_(b) { countedStrings = 1; }

// Returns the bytes that arrived and leaves the state alone; the callers turn a short count into
// flags. A count of 0 returns before p is used.
std::size_t BinaryInStream::readBytes(void* p, std::size_t n) {
    if (!buf_ || n == 0) return 0;
    // gbump takes an int, so a count above kMaxStep would be narrowed in the cast and move the get
    // pointer wrongly; such counts go to sgetn.
    if (n <= BufferAreas::readable(buf_) && n <= BufferAreas::kMaxStep) {
        BufferAreas::take(buf_, p, n);
        return n;
    }
    char* out = static_cast<char*>(p);
    // The max keeps a negative result from turning into a huge unsigned count.
    auto got =
        static_cast<std::size_t>(std::max<std::streamsize>(0, buf_->sgetn(out, static_cast<std::streamsize>(n))));
    while (got < n) {
        // sgetn may stop short although more data can follow. Peeking makes the buffer fetch
        // again, and in_avail then limits the request to what is ready; the loop ends when nothing
        // is reported or nothing arrives.
        buf_->sgetc();  // refill the get area
        std::streamsize avail = buf_->in_avail();
        if (avail < 1) break;
        auto want = std::min<std::size_t>(n - got, static_cast<std::size_t>(avail));
        std::streamsize g = buf_->sgetn(out + got, static_cast<std::streamsize>(want));
        if (g < 1) break;
        got += static_cast<std::size_t>(g);
    }
    return got;
}

// On a short read the bytes that did arrive stay in p and the rest of p keeps its old content.
void BinaryInStream::readThroughBuffer(void* p, std::size_t n) {
    if (readBytes(p, n) != n) clear(rdstate() | eofbit | failbit);
}

VirtualInStream& BinaryInStream::readULongs(unsigned long* p, std::size_t n) {
    if (sizeof(unsigned long) == 4) {
        readExact(p, 4 * n);
        return *this;
    }
    // The temporary starts from the caller's values, so an element cut in the middle keeps its old
    // bytes where none arrived, just as a direct read into 4-byte elements would.
    std::vector<std::uint32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::uint32_t>(p[i]);
    std::size_t got = readBytes(t.data(), 4 * n);
    // Copies back the elements that received at least one byte. With n = 3 and got = 6, elements 0
    // and 1 are stored and element 2 is untouched.
    for (std::size_t i = 0; i < n && 4 * i < got; ++i) p[i] = t[i];
    if (got != 4 * n) clear(rdstate() | eofbit | failbit);
    return *this;
}

VirtualInStream& BinaryInStream::readLongs(long* p, std::size_t n) {
    if (sizeof(long) == 4) {
        readExact(p, 4 * n);
        return *this;
    }
    // The signed temporary sign-extends on the way back: stored bytes FF FF FF FF become -1, not
    // 4294967295.
    std::vector<std::int32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[i]));
    std::size_t got = readBytes(t.data(), 4 * n);
    for (std::size_t i = 0; i < n && 4 * i < got; ++i) p[i] = t[i];
    if (got != 4 * n) clear(rdstate() | eofbit | failbit);
    return *this;
}

VirtualInStream& BinaryInStream::readUInts(unsigned int* p, std::size_t n) {
    readExact(p, 4 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readUShorts(unsigned short* p, std::size_t n) {
    readExact(p, 2 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readUChars(unsigned char* p, std::size_t n) {
    readExact(p, n);
    return *this;
}
VirtualInStream& BinaryInStream::readShorts(short* p, std::size_t n) {
    readExact(p, 2 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readInts(int* p, std::size_t n) {
    readExact(p, 4 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readFloats(float* p, std::size_t n) {
    readExact(p, 4 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readDoubles(double* p, std::size_t n) {
    readExact(p, 8 * n);
    return *this;
}
VirtualInStream& BinaryInStream::readChars(char* p, std::size_t n) {
    readExact(p, n);
    return *this;
}

// Running out of data here sets no flag; takeByte itself gives -1. Once an earlier read has set
// eofbit the result is -1, whatever byte was taken.
int BinaryInStream::get() {
    int c = takeByte();
    return eof() ? -1 : c;
}

// Reads a 4-byte count and then that many bytes, with no NUL in the stream. A string longer than
// max - 1 is cut, but its remainder is still consumed, so the next read starts behind it.
VirtualInStream& BinaryInStream::readString(char* buffer, std::size_t max) {
    std::uint32_t n = 0;
    if (buf_ && BufferAreas::readable(buf_) >= 4) {
        BufferAreas::take(buf_, &n, 4);
    } else if (readBytes(&n, 4) != 4) {
        clear(rdstate() | eofbit | failbit);
        if (buffer && max > 0) buffer[0] = '\0';
        return *this;
    }
    if (!buffer || max == 0) {
        // No room at all: the body is skipped like a cut string.
        max = 0;
    }
    // With n = 10 and max = 8, 7 bytes are kept, 3 are skipped and the NUL goes to index 7. The
    // test for 0 keeps max - 1 from wrapping around.
    std::size_t keep = max == 0 ? 0 : std::min<std::size_t>(n, max - 1);
    std::size_t got = readBytes(buffer, keep);
    if (got != keep) {
        // A short body: the part that did not arrive is zero-filled, never left stale.
        std::memset(buffer + got, 0, keep - got);
        clear(rdstate() | eofbit | failbit);
    }
    if (keep < n) {
        // Skip the rest one byte at a time, stopping at the first failure or at the end of data.
        for (std::size_t left = n - keep; left > 0 && good(); --left) {
            if (takeByte() < 0) {
                clear(rdstate() | eofbit | failbit);
                break;
            }
        }
        // A cut string counts as a failure even when the skip succeeds; eofbit is added only if
        // the data ran out.
        clear(rdstate() | failbit);
    }
    if (max > 0) buffer[keep] = '\0';
    return *this;
}

VirtualInStream& BinaryInStream::readULong(unsigned long& v) {
    auto t = static_cast<std::uint32_t>(v);
    readExact(&t, 4);
    v = t;
    return *this;
}

// The old low 32 bits seed the temporary, so bytes that do not arrive keep their previous value.
VirtualInStream& BinaryInStream::readLong(long& v) {
    auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    readExact(&t, 4);
    v = t;
    return *this;
}

std::uint64_t BinaryInStream::bytesLeft() {
    if (!buf_) return 0;
    using pos = std::streambuf::pos_type;
    using off = std::streambuf::off_type;
    pos cur = buf_->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (cur == pos(off(-1))) return unknownBytesLeft;
    pos end = buf_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Goes back before end is examined, so a failed seek to the end still restores the read
    // position. With cur = 100 and end = 260 the result is 160.
    buf_->pubseekpos(cur, std::ios_base::in);
    if (end == pos(off(-1)) || end < cur) return unknownBytesLeft;
    return static_cast<std::uint64_t>(off(end) - off(cur));
}

// ---- BinaryOutStream ---------------------------------------------------------------------------

BinaryOutStream::BinaryOutStream(std::ostream& s) : BinaryOutStream(s.rdbuf()) {}

BinaryOutStream::BinaryOutStream(std::streambuf* b) : BinaryStreamState(b ? 0 : badbit), buf_(b) { countedStrings = 1; }

std::size_t BinaryOutStream::writeBytes(const void* p, std::size_t n) {
    if (!buf_ || n == 0) return 0;
    if (n <= BufferAreas::writable(buf_) && n <= BufferAreas::kMaxStep) {
        BufferAreas::give(buf_, p, n);
        return n;
    }
    const char* in = static_cast<const char*>(p);
    auto put = static_cast<std::size_t>(std::max<std::streamsize>(0, buf_->sputn(in, static_cast<std::streamsize>(n))));
    while (put < n) {
        // sputn took less than asked; syncing lets the buffer empty itself before the next try.
        // Its result is not needed, because the next sputn shows whether there was progress.
        buf_->pubsync();
        std::streamsize w = buf_->sputn(in + put, static_cast<std::streamsize>(n - put));
        if (w < 1) break;
        put += static_cast<std::size_t>(w);
    }
    return put;
}

void BinaryOutStream::writeExact(const void* p, std::size_t n) {
    if (writeBytes(p, n) != n) clear(rdstate() | failbit);
}

// Entered from writeValue after the buffer refused a byte, so it syncs before the first attempt.
// With a null buffer the loop is passed over and failbit is set.
void BinaryOutStream::writeRest(const char* p, std::size_t n) {
    std::size_t put = 0;
    while (buf_ && put < n) {
        buf_->pubsync();
        const std::streamsize w = buf_->sputn(p + put, static_cast<std::streamsize>(n - put));
        if (w < 1) break;
        put += static_cast<std::size_t>(w);
    }
    if (put < n) clear(rdstate() | failbit);
}

// "abc" goes out as 03 00 00 00 61 62 63. For n = 0 only the count is written and p is not read.
VirtualOutStream& BinaryOutStream::writeString(const char* p, std::size_t n) {
    auto len = static_cast<std::uint32_t>(n);
    writeExact(&len, 4);
    writeExact(p, n);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeULong(unsigned long v) {
    auto t = static_cast<std::uint32_t>(v);
    writeExact(&t, 4);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeLong(long v) {
    // Keeps the low 32 bits: -2 is stored as FE FF FF FF, which readLong sign-extends back to -2.
    auto t = static_cast<std::uint32_t>(static_cast<unsigned long>(v));
    writeExact(&t, 4);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeCString(const char* s) {
    // strlen needs a real string, so a null pointer is replaced first.
    if (!s) s = "";
    return writeString(s, std::strlen(s));
}

VirtualOutStream& BinaryOutStream::flush() {
    if (!buf_ || buf_->pubsync() == -1) clear(rdstate() | badbit);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeDoubles(const double* p, std::size_t n) {
    writeExact(p, 8 * n);
    return *this;
}
VirtualOutStream& BinaryOutStream::writeFloats(const float* p, std::size_t n) {
    writeExact(p, 4 * n);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeULongs(const unsigned long* p, std::size_t n) {
    if (sizeof(unsigned long) == 4) {
        writeExact(p, 4 * n);
        return *this;
    }
    // Wider elements are narrowed into one temporary so that the array still goes out as a single
    // block.
    std::vector<std::uint32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::uint32_t>(p[i]);
    writeExact(t.data(), 4 * n);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeLongs(const long* p, std::size_t n) {
    if (sizeof(long) == 4) {
        writeExact(p, 4 * n);
        return *this;
    }
    std::vector<std::uint32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::uint32_t>(static_cast<unsigned long>(p[i]));
    writeExact(t.data(), 4 * n);
    return *this;
}

VirtualOutStream& BinaryOutStream::writeUInts(const unsigned int* p, std::size_t n) {
    writeExact(p, 4 * n);
    return *this;
}
VirtualOutStream& BinaryOutStream::writeInts(const int* p, std::size_t n) {
    writeExact(p, 4 * n);
    return *this;
}
VirtualOutStream& BinaryOutStream::writeUShorts(const unsigned short* p, std::size_t n) {
    writeExact(p, 2 * n);
    return *this;
}
VirtualOutStream& BinaryOutStream::writeShorts(const short* p, std::size_t n) {
    writeExact(p, 2 * n);
    return *this;
}
VirtualOutStream& BinaryOutStream::writeUChars(const unsigned char* p, std::size_t n) {
    writeExact(p, n);
    return *this;
}
// Passes through writeUChar to writeChar, so it ends in the same sputc as putChar.
VirtualOutStream& BinaryOutStream::putUChar(unsigned char v) { return writeUChar(v); }
VirtualOutStream& BinaryOutStream::writeChars(const char* p, std::size_t n) {
    writeExact(p, n);
    return *this;
}
VirtualOutStream& BinaryOutStream::putChar(char v) { return writeChar(v); }
