// The binary virtual streams: raw little-endian values over a std::streambuf (not owned).
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "kit/KitMutex.h"
#include "persistence/BufferAreas.h"
#include "persistence/MemoryStreamBuffer.h"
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

class BinaryInStream final : public VirtualInStream, public BinaryStreamState {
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
    // The single values are defined here, so that a caller holding a BinaryInStream (the record
    // reader) reads them without a virtual call.
    VirtualInStream& getUChar(unsigned char& c) override {
        c = static_cast<unsigned char>(takeByte() & 0xFF);  // -1 at the end reads as 0xFF
        return *this;
    }
    VirtualInStream& getChar(char& c) override {
        c = static_cast<char>(takeByte() & 0xFF);
        return *this;
    }
    int get() override;
    VirtualInStream& readString(char* buffer, std::size_t max) override;
    VirtualInStream& readULong(unsigned long& v) override;
    VirtualInStream& readUInt(unsigned int& v) override { return readValue(v); }
    VirtualInStream& readUShort(unsigned short& v) override { return readValue(v); }
    VirtualInStream& readUChar(unsigned char& v) override { return getUChar(v); }
    VirtualInStream& readShort(short& v) override { return readValue(v); }
    VirtualInStream& readLong(long& v) override;
    VirtualInStream& readInt(int& v) override { return readValue(v); }
    VirtualInStream& readFloat(float& v) override { return readValue(v); }
    VirtualInStream& readDouble(double& v) override { return readValue(v); }
    VirtualInStream& readChar(char& v) override { return getChar(v); }
    // Asks the buffer by seeking (unknownBytesLeft when it cannot seek).
    std::uint64_t bytesLeft() override;
    // The bytes the buffer holds ready (a part of bytesLeft(), known without asking the buffer).
    std::size_t readyBytes() const { return buf_ ? BufferAreas::readable(buf_) : 0; }

    std::streambuf* rdbuf() const { return buf_; }

    // What readString(&body[0], n + 1) reads into a body of n bytes, when the buffer holds it ready
    // and its own count is n: the count, then the n bytes, straight into body. False, with nothing
    // read, otherwise.
    bool takeCountedString(std::string& body, std::uint32_t n) {
        const std::size_t ready = buf_ ? BufferAreas::readable(buf_) : 0;
        if (ready < 4 || ready - 4 < n) return false;
        const char* p = BufferAreas::ready(buf_);
        std::uint32_t count = 0;
        std::memcpy(&count, p, 4);
        if (count != n) return false;
        body.assign(p + 4, n);
        BufferAreas::drop(buf_, std::size_t(n) + 4);
        return true;
    }

private:
    std::size_t readBytes(void* p, std::size_t n);
    // n bytes to p; a short read sets eof and fail. Out of the buffer's get area when it holds
    // them (no call into the buffer), else through its bulk get.
    void readExact(void* p, std::size_t n) {
        if (buf_ && n <= BufferAreas::readable(buf_) && n <= BufferAreas::kMaxStep) {
            BufferAreas::take(buf_, p, n);
            return;
        }
        readThroughBuffer(p, n);
    }
    void readThroughBuffer(void* p, std::size_t n);
    template <class T>
    VirtualInStream& readValue(T& v) {
        readExact(&v, sizeof v);
        return *this;
    }
    // One byte 0..255, or -1 at the end of the data.
    int takeByte() {
        if (buf_ && BufferAreas::readable(buf_) > 0) {
            unsigned char c;
            BufferAreas::take(buf_, &c, 1);
            return c;
        }
        return buf_ ? buf_->sbumpc() : -1;
    }

    std::streambuf* buf_;
};

class BinaryOutStream final : public VirtualOutStream, public BinaryStreamState {
public:
    explicit BinaryOutStream(std::ostream& s);
    explicit BinaryOutStream(std::streambuf* b);
    ~BinaryOutStream() override = default;

    VirtualOutStream& writeString(const char* p, std::size_t n) override;
    // The single values are defined here, so that a caller holding a BinaryOutStream (the record
    // writer) writes them without a virtual call.
    VirtualOutStream& writeUShort(unsigned short v) override { return writeValue(v); }
    VirtualOutStream& writeShort(short v) override { return writeValue(v); }
    VirtualOutStream& writeULong(unsigned long v) override;
    VirtualOutStream& writeLong(long v) override;
    VirtualOutStream& writeUInt(unsigned int v) override { return writeValue(v); }
    VirtualOutStream& writeInt(int v) override { return writeValue(v); }
    VirtualOutStream& writeFloat(float v) override { return writeValue(v); }
    VirtualOutStream& writeDouble(double v) override { return writeValue(v); }
    VirtualOutStream& writeUChar(unsigned char v) override { return writeChar(static_cast<char>(v)); }
    VirtualOutStream& writeChar(char v) override {
        if (buf_) buf_->sputc(v);
        return *this;
    }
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
    // A value goes into the buffer's put area when there is room (no call into the buffer); the
    // bytes that do not go in take the long way (writeRest), as a bulk write would.
    template <class T>
    VirtualOutStream& writeValue(T v) {
        if (buf_ && sizeof v <= BufferAreas::writable(buf_)) {
            BufferAreas::give(buf_, &v, sizeof v);
            return *this;
        }
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        std::size_t put = 0;
        if (buf_)
            while (put < sizeof v && buf_->sputc(b[put]) != std::streambuf::traits_type::eof()) ++put;
        if (put < sizeof v) writeRest(b + put, sizeof v - put);
        return *this;
    }
    void writeRest(const char* p, std::size_t n);

    std::streambuf* buf_;
};
