/*
 * Reads and writes binary values through a stdio handle, with one block of its own that serves
 * either reading or writing at a time. Typed calls end in readRaw or writeRaw, which copy to or
 * from the block and reach the handle only when it runs empty or full. While buffered, pos_ is the
 * caller's position and the handle itself may stand elsewhere, so code that uses the handle
 * directly must first send pending writes or settle the block. Text mode on Windows, append mode
 * and handles without a position bypass the block.
 */
#include "persistence/BinaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define VANTREL_ACCESS _access
#define VANTREL_FILENO _fileno
// The 64-bit variant, so that sizes past 2 GB fit on Windows too.
#define VANTREL_FSTAT _fstat64
using StatStruct = struct _stat64;
#else
#include <unistd.h>
#define VANTREL_ACCESS ::access
#define VANTREL_FILENO fileno
#define VANTREL_FSTAT fstat
using StatStruct = struct stat;
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The stored formats copy the in-memory bytes of values: a little-endian host is required."
#endif

namespace {
// The longest mode string kept; a longer one is cut to this many characters.
constexpr std::size_t kMaxMode = 8;

// Stored widths: long and unsigned long are 4 bytes whatever the platform's long is.
std::int32_t toStored(long v) {
    // Keeps the low 32 bits: where long has 64 bits, 4294967301 (2^32 + 5) is stored as 5, and -1
    // stays -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long>(v)));
}
}  // namespace

// Without a mode an existing file is opened for update with its contents kept, and only if that
// fails is one created, since "wb+" would empty it. The mode that was really used is recorded
// before chooseBuffering, which decides by it.
BinaryFile::BinaryFile(const char* name, const char* mode) {
    if (!name) name = "";
    const char* used = mode;
    if (mode) {
        handle_ = std::fopen(name, mode);
    } else {
        used = "rb+";
        handle_ = std::fopen(name, used);
        if (!handle_) {
            used = "wb+";
            handle_ = std::fopen(name, used);
        }
    }
    keepNameAndMode(name, used);
    chooseBuffering(true);
}

// Takes over the handle: the destructor closes it, and so does keepNameAndMode when its allocation
// fails.
BinaryFile::BinaryFile(std::FILE* handle, const char* name, const char* mode) : handle_(handle) {
    if (!name) name = "";
    if (!mode) mode = "";
    keepNameAndMode(name, mode);
    // The handle may have been used already: its own buffer stays, the position is asked once.
    const long at = handle_ ? std::ftell(handle_) : -1L;
    pos_ = at < 0 ? 0 : at;
    chooseBuffering(false);
    // A pipe or similar stream has no position to count from, so it is left to stdio.
    if (at < 0) buffered_ = false;
}

void BinaryFile::chooseBuffering(bool freshHandle) {
    buffered_ = false;
    // In append mode writes land at the end of the file wherever the position is, so pos_ could
    // not follow them.
    if (!handle_ || std::strchr(mode_, 'a')) return;
#ifdef _WIN32
    if (!std::strchr(mode_, 'b')) return;  // text mode: bytes and positions differ
#endif
    buffered_ = true;
    // The block is the only buffer: every transfer of the handle is then one system call.
    if (freshHandle) std::setvbuf(handle_, nullptr, _IONBF, 0);
}

void BinaryFile::keepNameAndMode(const char* name, const char* mode) {
    std::size_t nameLen = std::strlen(name);
    try {
        // One allocation holds both strings, and mode_ points into it, so only name_ is freed. For
        // "a.dat" it has 5 + 1 + 8 + 1 = 15 bytes, with the mode from offset 6.
        name_ = new char[nameLen + 1 + kMaxMode + 1];
    } catch (...) {
        // The constructor is still running, so the destructor will not be called and the handle
        // has to be closed here.
        if (handle_) std::fclose(handle_);
        handle_ = nullptr;
        throw;
    }
    std::memcpy(name_, name, nameLen + 1);
    mode_ = name_ + nameLen + 1;
    std::strncpy(mode_, mode, kMaxMode);
    // strncpy writes no terminator when the mode fills all the characters.
    mode_[kMaxMode] = '\0';
}

BinaryFile::~BinaryFile() {
    if (handle_) {
        // stdio knows nothing of bytes still in the block, so they must be handed over before
        // fclose. The result is lost here; a caller who needs it calls flush first.
        sendWrites();
        std::fclose(handle_);
    }
    delete[] name_;
}

bool BinaryFile::exists() const { return exists(name_); }
bool BinaryFile::exists(const char* name) { return access(name, 0); }
// Mode 0 asks only whether the name exists. A null name counts as not existing.
bool BinaryFile::access(const char* name, int mode) { return name && VANTREL_ACCESS(name, mode) == 0; }

long BinaryFile::tell() const {
    if (!handle_) return -1L;
    // The handle is ahead of the caller while reading and behind while writes are pending, so its
    // own position would be wrong here.
    if (buffered_) return static_cast<long>(pos_);
    return std::ftell(handle_);
}

bool BinaryFile::seek(long offset) {
    if (!handle_) return false;
    handleError_ = -1;
    if (!buffered_) return std::fseek(handle_, offset, SEEK_SET) == 0;
    if (offset < 0) return false;
    // Within the block being read: no system call.
    const std::int64_t blockStart = pos_ - static_cast<std::int64_t>(next_);
    // With pos_ 1200, next_ 200 and end_ 500 the block covers 1000 to 1500. Offset 1500 still
    // counts: it leaves the block used up, and the next read goes on from the handle, which stands
    // there.
    if (state_ == Block::Reading && offset >= blockStart && offset <= blockStart + static_cast<std::int64_t>(end_)) {
        next_ = static_cast<std::size_t>(offset - blockStart);
        pos_ = offset;
        eof_ = false;
        return true;
    }
    // Pending bytes belong at the old position, so they go out before the handle moves.
    sendWrites();
    if (std::fseek(handle_, offset, SEEK_SET) != 0) return false;
    state_ = Block::Idle;
    next_ = end_ = 0;
    pos_ = offset;
    eof_ = false;
    return true;
}

bool BinaryFile::seekEnd() {
    if (!handle_) return false;
    handleError_ = -1;
    if (!buffered_) return std::fseek(handle_, 0, SEEK_END) == 0;
    sendWrites();
    if (std::fseek(handle_, 0, SEEK_END) != 0) return false;
    state_ = Block::Idle;
    next_ = end_ = 0;
    eof_ = false;
    // The new position is known only to the handle, so it is asked for once and counted on from
    // there.
    const long at = std::ftell(handle_);
    pos_ = at < 0 ? 0 : at;
    return true;
}

bool BinaryFile::flush() {
    if (!handle_) return false;
    handleError_ = -1;
    const bool sent = sendWrites();
    // fflush comes first in the condition so that it runs even when sending the block failed.
    return std::fflush(handle_) == 0 && sent;
}

bool BinaryFile::atEnd() const {
    if (!handle_) return true;
    // Like feof, eof_ is set by a read that came up short. Reading exactly the last byte does not
    // set it yet.
    return buffered_ ? eof_ : std::feof(handle_) != 0;
}

bool BinaryFile::hasError() const {
    // A missing handle counts as an error, and a format error stays until clearError or erase.
    // handleError_ is -1 while the handle's flag has to be asked again, then 0 or 1.
    if (!handle_ || formatError_) return true;
    // The handle's flag changes only in a call to it: asked once after each.
    if (handleError_ < 0) handleError_ = std::ferror(handle_) != 0 ? 1 : 0;
    return handleError_ != 0;
}

void BinaryFile::clearError() {
    formatError_ = false;
    newerVersion_ = false;
    eof_ = false;
    handleError_ = -1;
    if (handle_) std::clearerr(handle_);
}

bool BinaryFile::isEmpty() const {
    if (!handle_) return true;
    handleError_ = -1;
    // fstat sees only what has left the block, so pending writes are sent first.
    const_cast<BinaryFile*>(this)->sendWrites();
    StatStruct st;
    int fd = VANTREL_FILENO(handle_);
    if (fd >= 0 && VANTREL_FSTAT(fd, &st) == 0) return st.st_size == 0;
    return bytesLeft() == 0 && tell() <= 0;
}

// Empties the file by closing, removing and creating it again under the same name. Whatever mode
// it had before, it is then open as "wb+". If a step fails there is no handle left, and later
// reads, writes and seeks return false.
bool BinaryFile::erase() {
    if (!handle_) return false;
    handleError_ = -1;
    sendWrites();
    std::FILE* old = handle_;
    handle_ = nullptr;  // never reached again, whatever happens below
    sizeKnown_ = false;
    formatError_ = false;
    newerVersion_ = false;
    eof_ = false;
    state_ = Block::Idle;
    next_ = end_ = 0;
    pos_ = 0;
    if (std::fclose(old) != 0) return false;
    if (std::remove(name_) != 0) return false;
    handle_ = std::fopen(name_, "wb+");
    if (handle_) {
        std::strncpy(mode_, "wb+", kMaxMode);
        mode_[kMaxMode] = '\0';
        // The new handle has a new mode and has not been used yet, so the choice of buffering is
        // made afresh.
        chooseBuffering(true);
    }
    return handle_ != nullptr;
}

// The size is asked for once and kept while sizeKnown_ holds; later calls only subtract the
// position. Size 100 at position 40 gives 60, and a position at or past the end gives 0.
std::uint64_t BinaryFile::bytesLeft() const {
    if (!handle_ || atEnd()) return 0;
    handleError_ = -1;
    BinaryFile& self = const_cast<BinaryFile&>(*this);
    if (!sizeKnown_) {
        StatStruct st;
        int fd = VANTREL_FILENO(handle_);
        // Pending writes count; a handle opened only for reading is left alone (flushing it would
        // drop its read buffer).
        self.sendWrites();
        if (std::strpbrk(mode_, "wa+")) std::fflush(handle_);
        if (fd >= 0 && VANTREL_FSTAT(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
            size_ = static_cast<std::uint64_t>(st.st_size);
        } else {
            // Not a plain file (a memory stream, a pipe): ask by seeking, then go back.
            if (buffered_ && !self.settle()) return 0;
            long pos = std::ftell(handle_);
            if (pos < 0) return 0;
            if (std::fseek(handle_, 0, SEEK_END) != 0) return 0;
            long end = std::ftell(handle_);
            std::fseek(handle_, pos, SEEK_SET);
            size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
        }
        sizeKnown_ = true;
    }
    const long pos = tell();
    if (pos < 0) return 0;
    auto p = static_cast<std::uint64_t>(pos);
    return p >= size_ ? 0 : size_ - p;
}

// ---- Raw transfers ---------------------------------------------------------------------------

bool BinaryFile::sendWrites() {
    if (state_ != Block::Writing || end_ == 0) return true;
    const std::size_t sent = std::fwrite(block_.get(), 1, end_, handle_);
    const bool ok = sent == end_;
    if (!ok) pos_ -= static_cast<std::int64_t>(end_ - sent);  // what did not go is not in the file
    end_ = 0;
    return ok;
}

// Brings the handle to the caller's position and leaves the block idle, so that the handle can be
// used directly. Without pending writes or a block being read there is nothing to do.
bool BinaryFile::settle() {
    if (state_ == Block::Writing) {
        const bool sent = sendWrites();
        state_ = Block::Idle;
        return sent;
    }
    if (state_ == Block::Reading) {
        // The handle stands after the block; the caller's position is inside it.
        if (std::fseek(handle_, static_cast<long>(pos_), SEEK_SET) != 0) return false;
        state_ = Block::Idle;
        next_ = end_ = 0;
    }
    return true;
}

// Turns the block to reading. It is allocated at the first transfer in either direction and then
// reused; if there is no memory the call returns false instead of throwing.
bool BinaryFile::startReading() {
    if (state_ == Block::Reading) return true;
    if (state_ == Block::Writing) {
        sendWrites();
        std::fflush(handle_);  // stdio wants a flush between writing and reading
    }
    if (!block_) block_.reset(new (std::nothrow) char[kBlockSize]);
    if (!block_) return false;
    state_ = Block::Reading;
    // Both directions use end_, so a count left from writing would pass for bytes that were read.
    next_ = end_ = 0;
    return true;
}

bool BinaryFile::startWriting() {
    if (state_ == Block::Writing) return true;
    // stdio wants a positioning between reading and writing: settle() makes it. (An idle handle
    // was last positioned, or has not been read since it was opened.)
    if (state_ == Block::Reading && !settle()) return false;
    if (!block_) block_.reset(new (std::nothrow) char[kBlockSize]);
    if (!block_) return false;
    state_ = Block::Writing;
    end_ = 0;
    return true;
}

// Copies up to n bytes and returns how many came, refilling the block as needed. With 4 bytes left
// in the block and 10 wanted, it copies 4, reads a new block and copies 6. startReading must have
// succeeded before.
std::size_t BinaryFile::take(char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        if (next_ == end_) {
            if (eof_) break;  // the end stays the end until a seek or clearError, as in stdio
            const std::size_t want = n - got;
            if (want >= kBlockSize) {
                // A large array goes straight to its target; the block is left empty at the
                // position after it.
                next_ = end_ = 0;
                // pos_ moves on by what really arrived, so it still matches the handle after a
                // short read.
                const std::size_t r = std::fread(p + got, 1, want, handle_);
                got += r;
                pos_ += static_cast<std::int64_t>(r);
                if (r < want) break;
                continue;
            }
            next_ = 0;
            end_ = std::fread(block_.get(), 1, kBlockSize, handle_);
            if (end_ == 0) break;
        }
        const std::size_t k = std::min(n - got, end_ - next_);
        std::memcpy(p + got, block_.get() + next_, k);
        next_ += k;
        got += k;
        pos_ += static_cast<std::int64_t>(k);
    }
    if (got < n) {
        // Short through a device error: the handle's error flag says so (hasError); else the end.
        if (std::feof(handle_) || !std::ferror(handle_)) eof_ = true;
    }
    return got;
}

// True only when all n elements arrived; after a short read the bytes that did come are already in
// the target.
bool BinaryFile::readRaw(void* p, std::size_t size, std::size_t n) {
    if (!handle_) return false;
    if (n == 0) return true;
    const std::size_t bytes = size * n;
    char* out = static_cast<char*>(p);
    // This path makes no call on the handle, so handleError_ can keep its cached answer.
    if (buffered_ && state_ == Block::Reading && end_ - next_ >= bytes) {  // the common case: all in the block
        std::memcpy(out, block_.get() + next_, bytes);
        next_ += bytes;
        pos_ += static_cast<std::int64_t>(bytes);
        return true;
    }
    handleError_ = -1;
    if (!buffered_) return std::fread(p, size, n, handle_) == n;
    if (!startReading()) return false;
    return take(out, bytes) == bytes;
}

// True means the bytes were accepted, perhaps only into the block. A device error can therefore
// show up in a later write, a flush or a seek instead.
bool BinaryFile::writeRaw(const void* p, std::size_t size, std::size_t n) {
    if (!handle_) return false;
    if (n == 0) return true;
    noteWrite();
    handleError_ = -1;
    if (!buffered_) return std::fwrite(p, size, n, handle_) == n;
    const std::size_t bytes = size * n;
    if (!startWriting()) return false;
    // The block is sent early rather than splitting a value, so the bytes below fit in whole.
    if (end_ + bytes > kBlockSize && !sendWrites()) return false;
    // The block is empty here: had it held anything, the sum would have passed kBlockSize and it
    // would have been sent. The large array thus keeps its place after the earlier bytes.
    if (bytes >= kBlockSize) {
        const std::size_t sent = std::fwrite(p, 1, bytes, handle_);
        pos_ += static_cast<std::int64_t>(sent);
        return sent == bytes;
    }
    std::memcpy(block_.get() + end_, p, bytes);
    end_ += bytes;
    pos_ += static_cast<std::int64_t>(bytes);
    return true;
}

bool BinaryFile::writeChar(char v) { return writeRaw(&v, 1, 1); }
bool BinaryFile::writeUChar(unsigned char v) { return writeRaw(&v, 1, 1); }
bool BinaryFile::writeShort(short v) { return writeRaw(&v, 2, 1); }
bool BinaryFile::writeUShort(unsigned short v) { return writeRaw(&v, 2, 1); }
// The stored width is a literal, not sizeof, so the format stays fixed at 4 bytes.
bool BinaryFile::writeInt(int v) { return writeRaw(&v, 4, 1); }
bool BinaryFile::writeUInt(unsigned int v) { return writeRaw(&v, 4, 1); }
bool BinaryFile::writeLong(long v) {
    std::int32_t t = toStored(v);
    return writeRaw(&t, 4, 1);
}
bool BinaryFile::writeULong(unsigned long v) {
    auto t = static_cast<std::uint32_t>(v);
    return writeRaw(&t, 4, 1);
}
bool BinaryFile::writeFloat(float v) { return writeRaw(&v, 4, 1); }
bool BinaryFile::writeDouble(double v) { return writeRaw(&v, 8, 1); }

// The array calls count elements, not bytes, and fail if even one is missing.
bool BinaryFile::readChars(char* p, std::size_t n) { return readRaw(p, 1, n); }
bool BinaryFile::readShorts(short* p, std::size_t n) { return readRaw(p, 2, n); }
bool BinaryFile::readInts(int* p, std::size_t n) { return readRaw(p, 4, n); }
bool BinaryFile::readFloats(float* p, std::size_t n) { return readRaw(p, 4, n); }
bool BinaryFile::readDoubles(double* p, std::size_t n) { return readRaw(p, 8, n); }

bool BinaryFile::readLongs(long* p, std::size_t n) {
    if (sizeof(long) == 4) return readRaw(p, 4, n);
    if (!handle_) return false;
    if (n == 0) return true;
    // Where long is wider, the 4-byte values are read into a temporary array and widened one by
    // one, keeping the sign: a stored -1 comes back as -1.
    std::vector<std::int32_t> t(n);
    const bool ok = readRaw(t.data(), 4, n);
    for (std::size_t i = 0; i < n; ++i) p[i] = t[i];  // what did not arrive reads as 0
    return ok;
}

bool BinaryFile::writeChars(const char* p, std::size_t n) { return writeRaw(p, 1, n); }
bool BinaryFile::writeShorts(const short* p, std::size_t n) { return writeRaw(p, 2, n); }
bool BinaryFile::writeInts(const int* p, std::size_t n) { return writeRaw(p, 4, n); }
bool BinaryFile::writeFloats(const float* p, std::size_t n) { return writeRaw(p, 4, n); }
bool BinaryFile::writeDoubles(const double* p, std::size_t n) { return writeRaw(p, 8, n); }

bool BinaryFile::writeLongs(const long* p, std::size_t n) {
    // The caller's array can be written as it stands only where long has the stored width;
    // otherwise the values are narrowed into a copy first.
    if (sizeof(long) == 4) return writeRaw(p, 4, n);
    std::vector<std::int32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = toStored(p[i]);
    return writeRaw(t.data(), 4, n);
}

// Reads up to a zero byte, a failed read or a full buffer, and terminates the result in each case.
// With size 4 and "abcdef" stored, the buffer gets "abc" and the next read starts at 'd'. The
// return value tells only whether there is a handle, not whether a terminator was found.
bool BinaryFile::readCString(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    std::size_t i = 0;
    if (handle_) {
        while (i + 1 < size) {
            char c = 0;
            if (!readRaw(&c, 1, 1) || c == 0) break;
            buffer[i++] = c;
        }
    }
    buffer[i] = '\0';
    return handle_ != nullptr;
}

bool BinaryFile::writeCString(const char* s) {
    // A null string is stored like an empty one, as a single zero byte.
    if (!s) s = "";
    return writeChars(s, std::strlen(s) + 1);
}

// ---- Extraction operators ----------------------------------------------------------------------

BinaryFile& operator>>(BinaryFile& f, char& v) {
    f.readChar(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, unsigned char& v) {
    f.readUChar(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, short& v) {
    f.readShort(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, unsigned short& v) {
    f.readUShort(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, int& v) {
    f.readInt(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, unsigned int& v) {
    f.readUInt(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, long& v) {
    f.readLong(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, unsigned long& v) {
    f.readULong(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, float& v) {
    f.readFloat(v);
    return f;
}
BinaryFile& operator>>(BinaryFile& f, double& v) {
    f.readDouble(v);
    return f;
}

namespace {
template <class T>
BinaryFile& readNew(BinaryFile& f, T*& p) {
    // The new value starts at zero and belongs to the caller. Whatever p pointed to before is not
    // freed.
    p = new T();
    return f >> *p;
}
}  // namespace

// Makes one single char, not a string; text is read with readCString.
BinaryFile& operator>>(BinaryFile& f, char*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, unsigned char*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, short*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, unsigned short*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, int*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, unsigned int*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, long*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, unsigned long*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, float*& p) { return readNew(f, p); }
BinaryFile& operator>>(BinaryFile& f, double*& p) { return readNew(f, p); }
