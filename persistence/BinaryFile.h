// A binary file over stdio: raw little-endian values at fixed widths (char 1, short 2, int and long
// 4, float 4, double 8 bytes on every platform), NUL-terminated strings, seeking and file tests.
// Every operation on a file that failed to open reports failure (false, -1 or a no-op).
//
// Buffering: the file keeps its own 64 KiB block and its position. Reads take their bytes from the
// block, which is refilled with one read of the file per 64 KiB; writes gather in it and go out in
// one write per 64 KiB, or when the file seeks, flushes, reads, is asked its size or closes. The
// position is counted here, so tell() asks nothing of the system. What a caller sees is what one
// stdio call per value would give: atEnd() once a read came short (and not before, though the block
// may have reached the end of the file earlier), the error flag after a failed transfer, seek()
// clearing the end-of-file flag. A file opened for appending or (on Windows) in text mode, where
// bytes and positions do not correspond, goes through stdio one call per value instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

class BinaryFile {
public:
    // mode given: fopen(name, mode). No mode: "rb+", and when that fails "wb+".
    // The object exists whether or not the open succeeded; test isValid().
    explicit BinaryFile(const char* name, const char* mode = nullptr);
    // Takes over an already open stdio handle (closed by the destructor), e.g. an fmemopen buffer.
    BinaryFile(std::FILE* handle, const char* name, const char* mode);
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool isValid() const { return handle_ != nullptr; }
    const char* mode() const { return mode_; }
    const char* name() const { return name_; }
    bool exists() const;
    static bool exists(const char* name);
    static bool access(const char* name, int mode);
    long tell() const;       // -1 on failure (counted here: no system call)
    bool seek(long offset);  // from the start
    bool seekEnd();
    bool flush();
    // End-of-file flag of the handle (true for a file that is not open).
    bool atEnd() const;
    // Error flag of the handle, or a format error marked by the reader (markFailed), or not open.
    bool hasError() const;
    void clearError();  // clears end-of-file, error and the marked format error
    bool isEmpty() const;
    // Closes, removes and recreates the file ("wb+"); false when any step fails (the file is then
    // not open any more).
    bool erase();

    // A format error noticed by a reader (a newer layout version, a count larger than the data):
    // makes hasError() true until clearError(), so the record readers stop and the loader fails.
    void markFailed() { formatError_ = true; }
    bool formatError() const { return formatError_; }
    // The format error of a layout version newer than the reader's class reads: markFailed, and
    // noted so that a loader can tell such data from a record cut short (cleared with the error).
    void markNewerVersion() {
        formatError_ = true;
        newerVersion_ = true;
    }
    bool newerVersion() const { return newerVersion_; }
    // Bytes between the current position and the end of the file (0 when not open or at the end).
    std::uint64_t bytesLeft() const;
    // The bytes the block holds ready to be read (a part of bytesLeft(), known without asking).
    std::size_t readyBytes() const { return state_ == Block::Reading && !eof_ ? end_ - next_ : 0; }

    // The single-value reads take their bytes straight from the block when they are there.
    bool readChar(char& v) { return readValue(v); }
    bool readUChar(unsigned char& v) { return readValue(v); }
    bool readShort(short& v) { return readValue(v); }
    bool readUShort(unsigned short& v) { return readValue(v); }
    bool readInt(int& v) { return readValue(v); }
    bool readUInt(unsigned int& v) { return readValue(v); }
    bool readLong(long& v) {  // 4 bytes, sign-extended
        std::int32_t t = 0;
        const bool ok = readValue(t);
        v = t;
        return ok;
    }
    bool readULong(unsigned long& v) {  // 4 bytes
        std::uint32_t t = 0;
        const bool ok = readValue(t);
        v = t;
        return ok;
    }
    bool readFloat(float& v) { return readValue(v); }
    bool readDouble(double& v) { return readValue(v); }

    bool writeChar(char v);
    bool writeUChar(unsigned char v);
    bool writeShort(short v);
    bool writeUShort(unsigned short v);
    bool writeInt(int v);
    bool writeUInt(unsigned int v);
    bool writeLong(long v);            // low 4 bytes
    bool writeULong(unsigned long v);  // low 4 bytes
    bool writeFloat(float v);
    bool writeDouble(double v);

    bool readChars(char* p, std::size_t n);
    bool readShorts(short* p, std::size_t n);
    bool readInts(int* p, std::size_t n);
    bool readLongs(long* p, std::size_t n);  // n x 4 bytes
    bool readFloats(float* p, std::size_t n);
    bool readDoubles(double* p, std::size_t n);
    bool writeChars(const char* p, std::size_t n);
    bool writeShorts(const short* p, std::size_t n);
    bool writeInts(const int* p, std::size_t n);
    bool writeLongs(const long* p, std::size_t n);  // n x 4 bytes
    bool writeFloats(const float* p, std::size_t n);
    bool writeDoubles(const double* p, std::size_t n);

    // Reads bytes until a NUL, the end of the file, or size - 1 bytes, and stores a NUL after them
    // (size >= 1; a string cut at the buffer's size leaves the rest unread). True in every case on
    // an open file; false only when the file is not open or there is no room for the NUL.
    bool readCString(char* buffer, std::size_t size);
    // Writes the string and its terminating NUL.
    bool writeCString(const char* s);

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    enum class Block : unsigned char { Idle, Reading, Writing };

    template <class T>
    bool readValue(T& v) {
        if (state_ == Block::Reading && end_ - next_ >= sizeof v) {
            std::memcpy(&v, block_.get() + next_, sizeof v);
            next_ += sizeof v;
            pos_ += static_cast<std::int64_t>(sizeof v);
            return true;
        }
        return readRaw(&v, sizeof v, 1);
    }
    bool readRaw(void* p, std::size_t size, std::size_t n);
    bool writeRaw(const void* p, std::size_t size, std::size_t n);
    void noteWrite() { sizeKnown_ = false; }
    // Takes bytes from the block (refilling it as needed); the number of bytes that arrived.
    std::size_t take(char* p, std::size_t n);
    // Sends the gathered writes to the handle; false when they did not all go.
    bool sendWrites();
    // Brings the handle to the position counted here and empties the block; false when the handle
    // could not be positioned.
    bool settle();
    bool startReading();
    bool startWriting();
    // Uses the block when the mode allows it (see the buffering note above); a handle opened here
    // (fresh) loses its stdio buffer.
    void chooseBuffering(bool freshHandle);

    // Copies name and mode into one allocation; closes the file when that allocation fails.
    void keepNameAndMode(const char* name, const char* mode);

    char* name_ = nullptr;  // name and mode in one allocation
    char* mode_ = nullptr;
    std::FILE* handle_ = nullptr;
    bool formatError_ = false;
    bool newerVersion_ = false;
    // The handle's error flag as last asked (-1: not asked since the last call that may change it).
    mutable int handleError_ = -1;
    mutable bool sizeKnown_ = false;
    mutable std::uint64_t size_ = 0;

    bool buffered_ = false;
    Block state_ = Block::Idle;
    bool eof_ = false;      // a read came short at the end of the file
    std::int64_t pos_ = 0;  // the position the caller sees
    std::unique_ptr<char[]> block_;
    std::size_t next_ = 0;  // Reading: the next byte to take; Writing: unused
    std::size_t end_ = 0;   // Reading: bytes in the block; Writing: bytes gathered
};

// Extraction operators: the single-value reads.
BinaryFile& operator>>(BinaryFile& f, char& v);
BinaryFile& operator>>(BinaryFile& f, unsigned char& v);
BinaryFile& operator>>(BinaryFile& f, short& v);
BinaryFile& operator>>(BinaryFile& f, unsigned short& v);
BinaryFile& operator>>(BinaryFile& f, int& v);
BinaryFile& operator>>(BinaryFile& f, unsigned int& v);
BinaryFile& operator>>(BinaryFile& f, long& v);
BinaryFile& operator>>(BinaryFile& f, unsigned long& v);
BinaryFile& operator>>(BinaryFile& f, float& v);
BinaryFile& operator>>(BinaryFile& f, double& v);
// Allocating extraction: allocates one element, stores the pointer, reads into it; the caller owns it.
BinaryFile& operator>>(BinaryFile& f, char*& p);
BinaryFile& operator>>(BinaryFile& f, unsigned char*& p);
BinaryFile& operator>>(BinaryFile& f, short*& p);
BinaryFile& operator>>(BinaryFile& f, unsigned short*& p);
BinaryFile& operator>>(BinaryFile& f, int*& p);
BinaryFile& operator>>(BinaryFile& f, unsigned int*& p);
BinaryFile& operator>>(BinaryFile& f, long*& p);
BinaryFile& operator>>(BinaryFile& f, unsigned long*& p);
BinaryFile& operator>>(BinaryFile& f, float*& p);
BinaryFile& operator>>(BinaryFile& f, double*& p);
