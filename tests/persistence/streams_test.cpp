/*
 * Checks the binary streams byte by byte: what the writers put out, what the readers take back,
 * and which state bits remain when data or room runs out. Input tests feed literal bytes through
 * In or a stream buffer, while output tests collect bytes through streamBytes or a TightBuffer.
 * State is compared as a number in which 1 is eof, 2 is fail and 4 is bad, so 3 means eof and fail
 * together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "TestSupport.h"

using testsupport::Bytes;
using testsupport::FileIn;
using testsupport::In;

namespace {

// A stream buffer that accepts at most `room` bytes and whose sync can fail.
class TightBuffer : public std::streambuf {
public:
    explicit TightBuffer(std::size_t room, bool syncFails = false) : room_(room), syncFails_(syncFails) {}
    std::string out;

protected:
    // No put area is set up, so the inherited block write also comes through here one byte at a
    // time and stops at the first eof answer. The caller then sees a short count, with the earlier
    // bytes kept in out.
    int_type overflow(int_type c) override {
        // An eof argument carries no byte to store, and not_eof turns it into a value that means
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (out.size() >= room_) return traits_type::eof();
        out.push_back(static_cast<char>(c));
        return c;
    }
    int sync() override { return syncFails_ ? -1 : 0; }

private:
    std::size_t room_;
    bool syncFails_;
};
}  // namespace

TEST(BinaryOutStream, WritesRawLittleEndianValues) {
    Bytes b = testsupport::streamBytes([](VirtualOutStream& s) {
        s.writeUShort(0x1234).writeShort(-1).writeULong(0xFFFFFFFFul).writeLong(-2).writeUInt(5).writeInt(-3);
        s.writeFloat(1.0f).writeDouble(-2.0).writeUChar(0xAB).writeChar('x').putChar('y').putUChar(0xCD);
        // Both string writers put a four-byte length before the characters and no terminator after
        // them: "hi" becomes 2 0 0 0 h i, and the empty string is just four zero bytes. The array
        // writers below add no count.
        s.writeString("hi", 2).writeCString("").writeCString("ok");
        const long longs[1] = {-1};
        s.writeLongs(longs, 1);
        const unsigned long ulongs[1] = {7};
        s.writeULongs(ulongs, 1);
        const short shorts[2] = {1, 2};
        s.writeShorts(shorts, 2);
        s.writeChars(nullptr, 0);
        EXPECT_TRUE(s.good());
    });
    const Bytes expected{0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 5,    0,    0,    0,
                         0xFD, 0xFF, 0xFF, 0xFF, 0,    0,    0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0xC0,
                         0xAB, 'x',  'y',  0xCD, 2,    0,    0,    0,    'h',  'i',  0,    0,    0,    0,    2,    0,
                         0,    0,    'o',  'k',  0xFF, 0xFF, 0xFF, 0xFF, 7,    0,    0,    0,    1,    0,    2,    0};
    EXPECT_EQ(b, expected) << testsupport::hex(b);
}

TEST(BinaryInStream, ReadsBackEveryType) {
    Bytes b = testsupport::streamBytes([](VirtualOutStream& s) {
        // 4000000000 lies above the signed 32-bit limit of 2147483647, so it needs all 32 bits
        // read back as unsigned.
        s.writeLong(-7).writeULong(4000000000ul).writeDouble(0.5).writeShort(-9);
        const long longs[3] = {1, -1, 123456};
        s.writeLongs(longs, 3);
        const double ds[2] = {1.25, -8};
        s.writeDoubles(ds, 2);
    });
    In in(b);
    long l = 0;
    unsigned long ul = 0;
    double d = 0;
    short sh = 0;
    long longs[3] = {};
    double ds[2] = {};
    // Array counts are not in the data, so the reader must ask for the same counts in the same
    // order as the writer. The sizes add up to 4 + 4 + 8 + 2 + 12 + 16 = 46 bytes, which leaves
    // none unread.
    in.s.readLong(l).readULong(ul).readDouble(d).readShort(sh).readLongs(longs, 3).readDoubles(ds, 2);
    EXPECT_TRUE(in.s.good());
    EXPECT_EQ(l, -7);
    EXPECT_EQ(ul, 4000000000ul);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(sh, -9);
    EXPECT_EQ(longs[1], -1);
    EXPECT_EQ(longs[2], 123456);
    EXPECT_EQ(ds[1], -8.0);
    EXPECT_EQ(in.s.bytesLeft(), 0u);
}

TEST(BinaryInStream, ShortReadKeepsTheBytesThatArrivedAndSetsEofAndFail) {
    In in(Bytes{0x11, 0x22});
    unsigned v = 0xAABBCCDD;
    in.s.readUInt(v);
    EXPECT_EQ(v, 0xAABB2211u);  // the two bytes land in the low half
    EXPECT_EQ(in.s.rdstate(), 3);
    EXPECT_EQ(in.s.good(), 0);
    EXPECT_NE(in.s.eof(), 0);
    EXPECT_NE(in.s.fail(), 0);
}

TEST(BinaryInStream, SingleBytesNeverChangeTheState) {
    In in(Bytes{0x41});
    EXPECT_EQ(in.s.get(), 0x41);
    EXPECT_EQ(in.s.get(), -1);
    EXPECT_EQ(in.s.rdstate(), 0);
    char c = 0;
    // Past the end the stored byte is 0xFF, the low byte of -1. Neither the value nor the state
    // tells it from a real 0xFF in the data.
    in.s.readChar(c);
    EXPECT_EQ(static_cast<unsigned char>(c), 0xFF);
    unsigned char u = 0;
    in.s.getUChar(u);
    EXPECT_EQ(u, 0xFF);
    EXPECT_EQ(in.s.rdstate(), 0);

    // Once eof is set, get answers -1 whatever byte it takes.
    In more(Bytes{0x41, 0x42});
    more.s.clear(VirtualStreamState::eofbit);
    EXPECT_EQ(more.s.get(), -1);
    EXPECT_EQ(get(more.s), -1);
}

TEST(BinaryInStream, ReadStringCases) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t max;
        std::string expect;
        int state;
        std::uint64_t left;  // bytes still unread afterwards
    };
    // Length 10, ten digits, then a Z that is not part of the string. The limit counts the
    // terminator, so with max 5 the reader keeps "0123", skips the other six digits and leaves
    // only Z unread.
    const Bytes ten{10, 0, 0, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Z'};
    const Case cases[] = {
        {"fits", Bytes{3, 0, 0, 0, 'a', 'b', 'c', 'Z'}, 8, "abc", 0, 1},
        {"cut to the buffer", ten, 5, "0123", 2, 1},
        {"no room", ten, 1, "", 2, 1},
        {"empty", Bytes{0, 0, 0, 0}, 4, "", 0, 0},
        {"body short", Bytes{5, 0, 0, 0, 'a', 'b'}, 8, "ab", 3, 0},
        {"length short", Bytes{5, 0}, 8, "", 3, 0},
        // A huge length at the end of the data: the skip stops there.
        {"skip stops at the end", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, 2, "a", 3, 0},
    };
    for (const auto& c : cases) {
        In in(c.data);
        char buf[16];
        // The fill makes a missing terminator show, since the X characters would then join the
        // compared string.
        std::memset(buf, 'X', sizeof buf);
        in.s.readString(buf, c.max);
        EXPECT_EQ(std::string(buf), c.expect) << c.what;
        EXPECT_EQ(in.s.rdstate(), c.state) << c.what;
        EXPECT_EQ(in.s.bytesLeft(), c.left) << c.what;
    }
}

TEST(BinaryInStream, EmptyArraysAskForNothing) {
    In in(Bytes{});
    in.s.readInts(nullptr, 0).readChars(nullptr, 0);
    EXPECT_TRUE(in.s.good());
}

TEST(BinaryStreams, NullBufferIsBadFromTheStart) {
    BinaryInStream in(static_cast<std::streambuf*>(nullptr));
    EXPECT_EQ(in.rdstate(), 4);
    EXPECT_NE(in.bad(), 0);
    EXPECT_NE(in.fail(), 0);
    EXPECT_EQ(in.good(), 0);
    int v = 0;
    in.readInt(v);  // harmless
    // The failed read adds eof and fail to the bad bit that was already there: 4 | 3 = 7.
    EXPECT_EQ(in.rdstate(), 7);
    EXPECT_EQ(in.bytesLeft(), 0u);
    BinaryOutStream out(static_cast<std::streambuf*>(nullptr));
    EXPECT_EQ(out.rdstate(), 4);
    out.writeInt(1).writeChar('a').flush();
    EXPECT_NE(out.fail(), 0);
}

TEST(BinaryOutStream, ShortWriteSetsFailAndFailedFlushSetsBad) {
    TightBuffer buf(3);
    BinaryOutStream s(&buf);
    s.writeUShort(1);
    EXPECT_TRUE(s.good());
    // Only one of the three bytes of room is left, so 02 goes in and the next byte is refused. The
    // buffer then holds 01 00 02.
    s.writeInt(2);
    EXPECT_EQ(s.rdstate(), 2);
    EXPECT_EQ(buf.out.size(), 3u);  // the byte that fitted stays written

    // Room is ample here, so only the failing sync can change the state.
    TightBuffer failing(100, true);
    BinaryOutStream f(&failing);
    f.flush();
    EXPECT_EQ(f.rdstate(), 4);
}

TEST(StreamState, PlainStateTestsFailAlone) {
    PlainStreamState st;
    EXPECT_EQ(st.good(), 1);
    st.clear(4);
    // This class tests the fail bit alone, whereas a BinaryInStream with only bad set reports fail
    // as well.
    EXPECT_EQ(st.fail(), 0);
    EXPECT_NE(st.bad(), 0);
    EXPECT_EQ(st.good(), 0);
    // clear replaces the whole state, so bits that should stay must be passed in again: 4 | 2 = 6.
    st.clear(st.rdstate() | 2);
    EXPECT_EQ(st.rdstate(), 6);
    EXPECT_NE(st.fail(), 0);
    st.clear();
    EXPECT_EQ(st.rdstate(), 0);
}

TEST(BinaryInStream, WorksOverStandardStreamsToo) {
    // The explicit length keeps the zero bytes, as a plain C string would end after the 05.
    std::istringstream iss(std::string("\x05\x00\x00\x00", 4));
    BinaryInStream s(iss);
    unsigned v = 0;
    s.readUInt(v);
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(s.good());
    EXPECT_TRUE(iss.good());  // the state of the standard stream is left alone
}

TEST(BinaryInStream, AllocatingReaders) {
    In in(Bytes{0x2A, 0, 0, 0, 0x01, 0x00});
    int* i = nullptr;
    unsigned short* us = nullptr;
    // Extracting into a pointer allocates the value, and the caller has to delete it.
    in.s >> i >> us;
    ASSERT_NE(i, nullptr);
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(*i, 42);
    EXPECT_EQ(*us, 1);
    delete i;
    delete us;
}

TEST(MemoryStreamBuffer, SeeksWithinItsBlockOnly) {
    const char data[4] = {1, 2, 3, 4};
    MemoryStreamBuffer buf(data, sizeof data);
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::end, std::ios_base::in), std::streampos(4));
    // The position is 4 after the seek to the end, so going back 5 would land before the block and
    // is refused.
    EXPECT_EQ(buf.pubseekoff(-5, std::ios_base::cur, std::ios_base::in), std::streampos(-1));
    EXPECT_EQ(buf.pubseekpos(1, std::ios_base::in), std::streampos(1));
    EXPECT_EQ(buf.sbumpc(), 2);
    EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur, std::ios_base::out), std::streampos(-1));
}
