#include "persistence/BinaryFile.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define VANTREL_ACCESS _access
#define VANTREL_FILENO _fileno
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
constexpr std::size_t kMaxMode = 8;

// Stored widths: long and unsigned long are 4 bytes whatever the platform's long is.
std::int32_t toStored(long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long>(v))); }
}  // namespace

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
}

BinaryFile::BinaryFile(std::FILE* handle, const char* name, const char* mode) : handle_(handle) {
    if (!name) name = "";
    if (!mode) mode = "";
    keepNameAndMode(name, mode);
}

void BinaryFile::keepNameAndMode(const char* name, const char* mode) {
    std::size_t nameLen = std::strlen(name);
    try {
        name_ = new char[nameLen + 1 + kMaxMode + 1];
    } catch (...) {
        if (handle_) std::fclose(handle_);
        handle_ = nullptr;
        throw;
    }
    std::memcpy(name_, name, nameLen + 1);
    mode_ = name_ + nameLen + 1;
    std::strncpy(mode_, mode, kMaxMode);
    mode_[kMaxMode] = '\0';
}

BinaryFile::~BinaryFile() {
    if (handle_) std::fclose(handle_);
    delete[] name_;
}

bool BinaryFile::exists() const { return exists(name_); }
bool BinaryFile::exists(const char* name) { return access(name, 0); }
bool BinaryFile::access(const char* name, int mode) { return name && VANTREL_ACCESS(name, mode) == 0; }

long BinaryFile::tell() const { return handle_ ? std::ftell(handle_) : -1L; }

bool BinaryFile::seek(long offset) { return handle_ && std::fseek(handle_, offset, SEEK_SET) == 0; }

bool BinaryFile::seekEnd() { return handle_ && std::fseek(handle_, 0, SEEK_END) == 0; }

bool BinaryFile::flush() { return handle_ && std::fflush(handle_) == 0; }

bool BinaryFile::atEnd() const { return !handle_ || std::feof(handle_) != 0; }

bool BinaryFile::hasError() const { return !handle_ || formatError_ || std::ferror(handle_) != 0; }

void BinaryFile::clearError() {
    formatError_ = false;
    if (handle_) std::clearerr(handle_);
}

bool BinaryFile::isEmpty() const {
    if (!handle_) return true;
    StatStruct st;
    int fd = VANTREL_FILENO(handle_);
    if (fd >= 0 && VANTREL_FSTAT(fd, &st) == 0) return st.st_size == 0;
    return bytesLeft() == 0 && tell() <= 0;
}

bool BinaryFile::erase() {
    if (!handle_) return false;
    std::FILE* old = handle_;
    handle_ = nullptr;  // never reached again, whatever happens below
    sizeKnown_ = false;
    formatError_ = false;
    if (std::fclose(old) != 0) return false;
    if (std::remove(name_) != 0) return false;
    handle_ = std::fopen(name_, "wb+");
    if (handle_) {
        std::strncpy(mode_, "wb+", kMaxMode);
        mode_[kMaxMode] = '\0';
    }
    return handle_ != nullptr;
}

std::uint64_t BinaryFile::bytesLeft() const {
    if (!handle_ || std::feof(handle_)) return 0;
    long pos = std::ftell(handle_);
    if (pos < 0) return 0;
    if (!sizeKnown_) {
        StatStruct st;
        int fd = VANTREL_FILENO(handle_);
        // Pending writes count; a handle opened only for reading is left alone (flushing it would
        // drop its read buffer).
        if (std::strpbrk(mode_, "wa+")) std::fflush(handle_);
        if (fd >= 0 && VANTREL_FSTAT(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
            size_ = static_cast<std::uint64_t>(st.st_size);
        } else {
            // Not a plain file (a memory stream, a pipe): ask by seeking, then go back.
            if (std::fseek(handle_, 0, SEEK_END) != 0) return 0;
            long end = std::ftell(handle_);
            std::fseek(handle_, pos, SEEK_SET);
            size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
        }
        sizeKnown_ = true;
    }
    auto p = static_cast<std::uint64_t>(pos);
    return p >= size_ ? 0 : size_ - p;
}

// ---- Raw transfers ---------------------------------------------------------------------------

bool BinaryFile::readRaw(void* p, std::size_t size, std::size_t n) {
    if (!handle_) return false;
    if (n == 0) return true;
    return std::fread(p, size, n, handle_) == n;
}

bool BinaryFile::writeRaw(const void* p, std::size_t size, std::size_t n) {
    if (!handle_) return false;
    if (n == 0) return true;
    noteWrite();
    return std::fwrite(p, size, n, handle_) == n;
}

bool BinaryFile::readChar(char& v) { return readRaw(&v, 1, 1); }
bool BinaryFile::readUChar(unsigned char& v) { return readRaw(&v, 1, 1); }
bool BinaryFile::readShort(short& v) { return readRaw(&v, 2, 1); }
bool BinaryFile::readUShort(unsigned short& v) { return readRaw(&v, 2, 1); }
bool BinaryFile::readInt(int& v) { return readRaw(&v, 4, 1); }
bool BinaryFile::readUInt(unsigned int& v) { return readRaw(&v, 4, 1); }
bool BinaryFile::readLong(long& v) {
    std::int32_t t = 0;
    bool ok = readRaw(&t, 4, 1);
    v = t;
    return ok;
}
bool BinaryFile::readULong(unsigned long& v) {
    std::uint32_t t = 0;
    bool ok = readRaw(&t, 4, 1);
    v = t;
    return ok;
}
bool BinaryFile::readFloat(float& v) { return readRaw(&v, 4, 1); }
bool BinaryFile::readDouble(double& v) { return readRaw(&v, 8, 1); }

bool BinaryFile::writeChar(char v) { return writeRaw(&v, 1, 1); }
bool BinaryFile::writeUChar(unsigned char v) { return writeRaw(&v, 1, 1); }
bool BinaryFile::writeShort(short v) { return writeRaw(&v, 2, 1); }
bool BinaryFile::writeUShort(unsigned short v) { return writeRaw(&v, 2, 1); }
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

bool BinaryFile::readChars(char* p, std::size_t n) { return readRaw(p, 1, n); }
bool BinaryFile::readShorts(short* p, std::size_t n) { return readRaw(p, 2, n); }
bool BinaryFile::readInts(int* p, std::size_t n) { return readRaw(p, 4, n); }
bool BinaryFile::readFloats(float* p, std::size_t n) { return readRaw(p, 4, n); }
bool BinaryFile::readDoubles(double* p, std::size_t n) { return readRaw(p, 8, n); }

bool BinaryFile::readLongs(long* p, std::size_t n) {
    if (sizeof(long) == 4) return readRaw(p, 4, n);
    if (!handle_) return false;
    if (n == 0) return true;
    std::vector<std::int32_t> t(n);
    std::size_t got = std::fread(t.data(), 4, n, handle_);
    for (std::size_t i = 0; i < got; ++i) p[i] = t[i];
    return got == n;
}

bool BinaryFile::writeChars(const char* p, std::size_t n) { return writeRaw(p, 1, n); }
bool BinaryFile::writeShorts(const short* p, std::size_t n) { return writeRaw(p, 2, n); }
bool BinaryFile::writeInts(const int* p, std::size_t n) { return writeRaw(p, 4, n); }
bool BinaryFile::writeFloats(const float* p, std::size_t n) { return writeRaw(p, 4, n); }
bool BinaryFile::writeDoubles(const double* p, std::size_t n) { return writeRaw(p, 8, n); }

bool BinaryFile::writeLongs(const long* p, std::size_t n) {
    if (sizeof(long) == 4) return writeRaw(p, 4, n);
    std::vector<std::int32_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = toStored(p[i]);
    return writeRaw(t.data(), 4, n);
}

bool BinaryFile::readCString(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    std::size_t i = 0;
    if (handle_) {
        while (i + 1 < size) {
            int c = std::fgetc(handle_);
            if (c == EOF || c == 0) break;
            buffer[i++] = static_cast<char>(c);
        }
    }
    buffer[i] = '\0';
    return handle_ != nullptr;
}

bool BinaryFile::writeCString(const char* s) {
    if (!s) s = "";
    return writeChars(s, std::strlen(s) + 1);
}

// ---- Extraction operators ----------------------------------------------------------------------

BinaryFile& operator>>(BinaryFile& f, char& v) { f.readChar(v); return f; }
BinaryFile& operator>>(BinaryFile& f, unsigned char& v) { f.readUChar(v); return f; }
BinaryFile& operator>>(BinaryFile& f, short& v) { f.readShort(v); return f; }
BinaryFile& operator>>(BinaryFile& f, unsigned short& v) { f.readUShort(v); return f; }
BinaryFile& operator>>(BinaryFile& f, int& v) { f.readInt(v); return f; }
BinaryFile& operator>>(BinaryFile& f, unsigned int& v) { f.readUInt(v); return f; }
BinaryFile& operator>>(BinaryFile& f, long& v) { f.readLong(v); return f; }
BinaryFile& operator>>(BinaryFile& f, unsigned long& v) { f.readULong(v); return f; }
BinaryFile& operator>>(BinaryFile& f, float& v) { f.readFloat(v); return f; }
BinaryFile& operator>>(BinaryFile& f, double& v) { f.readDouble(v); return f; }

namespace {
template <class T>
BinaryFile& readNew(BinaryFile& f, T*& p) {
    p = new T();
    return f >> *p;
}
}  // namespace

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
