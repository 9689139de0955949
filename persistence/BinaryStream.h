// The binary virtual streams: raw little-endian values over a std::streambuf (not owned).
#pragma once

#include <istream>
#include <ostream>
#include <streambuf>

#include "kit/KitMutex.h"
#include "persistence/VirtualStream.h"

// The state part of both binary streams: fail() reports the fail or the bad bit; changes of the
// state word are serialised.
class BinaryStreamState : public virtual VirtualStreamState {
public:
    int eof() const override { return state_ & eofbit; }
    int fail() const override { return state_ & (failbit | badbit); }
    int bad() const override { return state_ & badbit; }
    int good() const override { return state_ == 0; }
    int rdstate() const override { return state_; }
    void clear(int state = 0) override;

protected:
    explicit BinaryStreamState(int state) : state_(state) {}

private:
    int state_;
    KitMutex stateLock_;
};

class BinaryInStream : public VirtualInStream, public BinaryStreamState {
public:
    // Uses the buffer of s (shared; the state of s is neither read nor changed).
    explicit BinaryInStream(std::istream& s);
    // A null buffer gives a stream whose state is bad from the start.
    explicit BinaryInStream(std::streambuf* b);
    ~BinaryInStream() override = default;


    VirtualInStream& readULongs(unsigned long* p, std::size_t n) override;
    VirtualInStream& readUInts(unsigned int* p, std::size_t n) override;
    VirtualInStream& readUShorts(unsigned short* p, std::size_t n) override;
    VirtualInStream& readUChars(unsigned char* p, std::size_t n) override;
    VirtualInStream& readShorts(short* p, std::size_t n) override;
    VirtualInStream& readLongs(long* p, std::size_t n) override;
    VirtualInStream& readInts(int* p, std::size_t n) override;
    VirtualInStream& readFloats(float* p, std::size_t n) override;
    VirtualInStream& readDoubles(double* p, std::size_t n) override;
    VirtualInStream& readChars(char* p, std::size_t n) override;
    VirtualInStream& getUChar(unsigned char& c) override;
    VirtualInStream& getChar(char& c) override;
    int get() override;
    VirtualInStream& readString(char* buffer, std::size_t max) override;
    VirtualInStream& readULong(unsigned long& v) override;
    VirtualInStream& readUInt(unsigned int& v) override;
    VirtualInStream& readUShort(unsigned short& v) override;
    VirtualInStream& readUChar(unsigned char& v) override;
    VirtualInStream& readShort(short& v) override;
    VirtualInStream& readLong(long& v) override;
    VirtualInStream& readInt(int& v) override;
    VirtualInStream& readFloat(float& v) override;
    VirtualInStream& readDouble(double& v) override;
    VirtualInStream& readChar(char& v) override;
    // Asks the buffer by seeking (unknownBytesLeft when it cannot seek).
    std::uint64_t bytesLeft() override;

    std::streambuf* rdbuf() const { return buf_; }

private:
    std::size_t readBytes(void* p, std::size_t n);
    void readExact(void* p, std::size_t n);
    int takeByte();

    std::streambuf* buf_;
};

class BinaryOutStream : public VirtualOutStream, public BinaryStreamState {
public:
    explicit BinaryOutStream(std::ostream& s);
    explicit BinaryOutStream(std::streambuf* b);
    ~BinaryOutStream() override = default;


    VirtualOutStream& writeString(const char* p, std::size_t n) override;
    VirtualOutStream& writeUShort(unsigned short v) override;
    VirtualOutStream& writeShort(short v) override;
    VirtualOutStream& writeULong(unsigned long v) override;
    VirtualOutStream& writeLong(long v) override;
    VirtualOutStream& writeUInt(unsigned int v) override;
    VirtualOutStream& writeInt(int v) override;
    VirtualOutStream& writeFloat(float v) override;
    VirtualOutStream& writeDouble(double v) override;
    VirtualOutStream& writeUChar(unsigned char v) override;
    VirtualOutStream& writeChar(char v) override;
    VirtualOutStream& writeCString(const char* s) override;
    VirtualOutStream& flush() override;
    VirtualOutStream& writeDoubles(const double* p, std::size_t n) override;
    VirtualOutStream& writeFloats(const float* p, std::size_t n) override;
    VirtualOutStream& writeULongs(const unsigned long* p, std::size_t n) override;
    VirtualOutStream& writeLongs(const long* p, std::size_t n) override;
    VirtualOutStream& writeUInts(const unsigned int* p, std::size_t n) override;
    VirtualOutStream& writeInts(const int* p, std::size_t n) override;
    VirtualOutStream& writeUShorts(const unsigned short* p, std::size_t n) override;
    VirtualOutStream& writeShorts(const short* p, std::size_t n) override;
    VirtualOutStream& writeUChars(const unsigned char* p, std::size_t n) override;
    VirtualOutStream& putUChar(unsigned char v) override;
    VirtualOutStream& writeChars(const char* p, std::size_t n) override;
    VirtualOutStream& putChar(char v) override;

    std::streambuf* rdbuf() const { return buf_; }

private:
    std::size_t writeBytes(const void* p, std::size_t n);
    void writeExact(const void* p, std::size_t n);

    std::streambuf* buf_;
};
