// The abstract virtual streams through which objects write and read their contents in the
// stream encoding. Stored widths are fixed: char 1, short 2, int and long 4, float 4, double 8
// bytes, little-endian, also where the platform's long is 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The state part shared by both stream directions (a virtual base, so a class deriving from both
// holds one state part).
class VirtualStreamState {
public:
    enum : int { eofbit = 1, failbit = 2, badbit = 4 };
    virtual ~VirtualStreamState() = default;
    virtual int eof() const = 0;
    virtual int fail() const = 0;
    virtual int bad() const = 0;
    virtual int good() const = 0;
    virtual int rdstate() const = 0;
    // Sets the state bits to exactly the value given.
    virtual void clear(int state = 0) = 0;

    // Noted beside the fail bit by a reader that stopped at a layout version newer than its class
    // reads (markNewerVersion), so that a loader can tell such data from a record cut short.
    void noteNewerVersion() { newerVersion_ = true; }
    bool newerVersionNoted() const { return newerVersion_; }

private:
    bool newerVersion_ = false;
};

// A state part with a plain state word: fail() tests the fail bit alone.
class PlainStreamState : public virtual VirtualStreamState {
public:
    int eof() const override { return state_ & eofbit; }
    int fail() const override { return state_ & failbit; }
    int bad() const override { return state_ & badbit; }
    int good() const override { return state_ == 0; }
    int rdstate() const override { return state_; }
    void clear(int state = 0) override { state_ = state; }

private:
    int state_ = 0;
};

class VirtualInStream : public virtual VirtualStreamState {
public:
    // 1: a KitString body goes through readString (a length of its own, then the bytes).
    int countedStrings = 1;

    virtual VirtualInStream& readULongs(unsigned long* p, std::size_t n) = 0;  // n x 4 bytes
    virtual VirtualInStream& readUInts(unsigned int* p, std::size_t n) = 0;
    virtual VirtualInStream& readUShorts(unsigned short* p, std::size_t n) = 0;
    virtual VirtualInStream& readUChars(unsigned char* p, std::size_t n) = 0;
    virtual VirtualInStream& readShorts(short* p, std::size_t n) = 0;
    virtual VirtualInStream& readLongs(long* p, std::size_t n) = 0;  // n x 4 bytes
    virtual VirtualInStream& readInts(int* p, std::size_t n) = 0;
    virtual VirtualInStream& readFloats(float* p, std::size_t n) = 0;
    virtual VirtualInStream& readDoubles(double* p, std::size_t n) = 0;
    virtual VirtualInStream& readChars(char* p, std::size_t n) = 0;
    virtual VirtualInStream& getUChar(unsigned char& c) = 0;  // state untouched; 0xFF past the end
    virtual VirtualInStream& getChar(char& c) = 0;            // state untouched; 0xFF past the end
    virtual int get() = 0;                                    // one byte 0..255, or -1 at the end or once eof is set
    // u32 length n, then min(n, max - 1) bytes and a NUL; a longer body is skipped and sets fail.
    virtual VirtualInStream& readString(char* buffer, std::size_t max) = 0;
    virtual VirtualInStream& readULong(unsigned long& v) = 0;  // 4 bytes
    virtual VirtualInStream& readUInt(unsigned int& v) = 0;
    virtual VirtualInStream& readUShort(unsigned short& v) = 0;
    virtual VirtualInStream& readUChar(unsigned char& v) = 0;  // state untouched
    virtual VirtualInStream& readShort(short& v) = 0;
    virtual VirtualInStream& readLong(long& v) = 0;  // 4 bytes, sign-extended
    virtual VirtualInStream& readInt(int& v) = 0;
    virtual VirtualInStream& readFloat(float& v) = 0;
    virtual VirtualInStream& readDouble(double& v) = 0;
    virtual VirtualInStream& readChar(char& v) = 0;  // state untouched; 0xFF past the end

    // Bytes left to read, or unknownBytesLeft when the source cannot tell. Readers check counts
    // and lengths from the data against it before they allocate (see checkCount).
    static constexpr std::uint64_t unknownBytesLeft = ~static_cast<std::uint64_t>(0);
    virtual std::uint64_t bytesLeft() { return unknownBytesLeft; }
};

class VirtualOutStream : public virtual VirtualStreamState {
public:
    int countedStrings = 1;

    virtual VirtualOutStream& writeString(const char* p, std::size_t n) = 0;  // u32 n, then n bytes
    virtual VirtualOutStream& writeUShort(unsigned short v) = 0;
    virtual VirtualOutStream& writeShort(short v) = 0;
    virtual VirtualOutStream& writeULong(unsigned long v) = 0;  // low 4 bytes
    virtual VirtualOutStream& writeLong(long v) = 0;            // low 4 bytes
    virtual VirtualOutStream& writeUInt(unsigned int v) = 0;
    virtual VirtualOutStream& writeInt(int v) = 0;
    virtual VirtualOutStream& writeFloat(float v) = 0;
    virtual VirtualOutStream& writeDouble(double v) = 0;
    virtual VirtualOutStream& writeUChar(unsigned char v) = 0;  // state untouched
    virtual VirtualOutStream& writeChar(char v) = 0;            // state untouched
    virtual VirtualOutStream& writeCString(const char* s) = 0;  // writeString(s, strlen(s))
    virtual VirtualOutStream& flush() = 0;                      // a failed flush sets bad
    virtual VirtualOutStream& writeDoubles(const double* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeFloats(const float* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeULongs(const unsigned long* p, std::size_t n) = 0;  // n x 4 bytes
    virtual VirtualOutStream& writeLongs(const long* p, std::size_t n) = 0;            // n x 4 bytes
    virtual VirtualOutStream& writeUInts(const unsigned int* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeInts(const int* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeUShorts(const unsigned short* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeShorts(const short* p, std::size_t n) = 0;
    virtual VirtualOutStream& writeUChars(const unsigned char* p, std::size_t n) = 0;
    virtual VirtualOutStream& putUChar(unsigned char v) = 0;  // state untouched
    virtual VirtualOutStream& writeChars(const char* p, std::size_t n) = 0;
    virtual VirtualOutStream& putChar(char v) = 0;  // state untouched
};

// Allocating readers: allocate one element, store the pointer, read into it; the caller owns it.
VirtualInStream& operator>>(VirtualInStream& s, char*& p);
VirtualInStream& operator>>(VirtualInStream& s, unsigned char*& p);
VirtualInStream& operator>>(VirtualInStream& s, double*& p);
VirtualInStream& operator>>(VirtualInStream& s, float*& p);
VirtualInStream& operator>>(VirtualInStream& s, int*& p);
VirtualInStream& operator>>(VirtualInStream& s, long*& p);
VirtualInStream& operator>>(VirtualInStream& s, short*& p);
VirtualInStream& operator>>(VirtualInStream& s, unsigned int*& p);
VirtualInStream& operator>>(VirtualInStream& s, unsigned long*& p);
VirtualInStream& operator>>(VirtualInStream& s, unsigned short*& p);
// The stream's get().
int get(VirtualInStream& s);
