// A binary file over stdio: raw little-endian values at fixed widths (char 1, short 2, int and long
// 4, float 4, double 8 bytes on every platform), NUL-terminated strings, seeking and file tests.
// Every operation on a file that failed to open reports failure (false, -1 or a no-op).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
    long tell() const;        // -1 on failure
    bool seek(long offset);   // from the start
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
    // Bytes between the current position and the end of the file (0 when not open or at the end).
    std::uint64_t bytesLeft() const;

    bool readChar(char& v);
    bool readUChar(unsigned char& v);
    bool readShort(short& v);
    bool readUShort(unsigned short& v);
    bool readInt(int& v);
    bool readUInt(unsigned int& v);
    bool readLong(long& v);           // 4 bytes, sign-extended
    bool readULong(unsigned long& v);  // 4 bytes
    bool readFloat(float& v);
    bool readDouble(double& v);

    bool writeChar(char v);
    bool writeUChar(unsigned char v);
    bool writeShort(short v);
    bool writeUShort(unsigned short v);
    bool writeInt(int v);
    bool writeUInt(unsigned int v);
    bool writeLong(long v);           // low 4 bytes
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
    bool readRaw(void* p, std::size_t size, std::size_t n);
    bool writeRaw(const void* p, std::size_t size, std::size_t n);
    void noteWrite() { sizeKnown_ = false; }

    // Copies name and mode into one allocation; closes the file when that allocation fails.
    void keepNameAndMode(const char* name, const char* mode);

    char* name_ = nullptr;  // name and mode in one allocation
    char* mode_ = nullptr;
    std::FILE* handle_ = nullptr;
    bool formatError_ = false;
    mutable bool sizeKnown_ = false;
    mutable std::uint64_t size_ = 0;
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
