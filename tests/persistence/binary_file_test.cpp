/*
 * Exercises BinaryFile against temporary files on disk, checking the exact bytes written, the
 * values read back, and the position and failure state in between. Where a test writes and then
 * reopens, the writer lives in an inner scope, so it is destroyed before the path is read through
 * another handle. The end-of-file flag, the error state and the position are checked separately,
 * because a file can be fully consumed without its end-of-file flag being set. Expected offsets
 * are worked out from the fixed on-disk widths, not from the sizes of the host's types.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TestSupport.h"

using testsupport::Bytes;
using testsupport::TempFile;

// The 41 expected bytes are 2+4+4+4+4+1+2+4+8+8 in call order, with no padding or length prefix. A
// long takes four bytes even where the host's long has eight, so changing a width would make
// existing files unreadable.
TEST(BinaryFile, ScalarsHaveFixedLittleEndianWidths) {
    Bytes b = testsupport::fileBytes([](BinaryFile& f) {
        EXPECT_TRUE(f.writeUShort(0xFFFF));
        EXPECT_TRUE(f.writeInt(1));
        EXPECT_TRUE(f.writeLong(0x8888));
        // Stored as FE FF FF FF: the low four bytes of the two's complement value, lowest first.
        EXPECT_TRUE(f.writeLong(-2));
        EXPECT_TRUE(f.writeULong(0xFFFFFFFFul));
        EXPECT_TRUE(f.writeChar('A'));
        EXPECT_TRUE(f.writeShort(-1));
        EXPECT_TRUE(f.writeFloat(1.0f));
        EXPECT_TRUE(f.writeDouble(2.0));
        const long longs[2] = {1, -1};
        EXPECT_TRUE(f.writeLongs(longs, 2));
    });
    EXPECT_EQ(b, (Bytes{0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0xFF, 0x41, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x01, 0x00, 0x00,
                        0x00, 0xFF, 0xFF, 0xFF, 0xFF}))
        << testsupport::hex(b);
}

TEST(BinaryFile, ReadsBackWhatWasWritten) {
    TempFile tmp;
    {
        BinaryFile f(tmp.path(), "wb");
        f.writeLong(-5);
        // 4000000000 is above the signed 32-bit maximum of 2147483647, so a reader that went
        // through a signed type would give a different value where long has 64 bits.
        f.writeULong(4000000000ul);
        // These fractions are exact in binary, which is why the test can compare them with plain
        // equality after reading.
        const float floats[3] = {1.5f, -2.0f, 0.25f};
        f.writeFloats(floats, 3);
        const long longs[2] = {7, -7};
        f.writeLongs(longs, 2);
        f.writeDouble(3.5);
    }
    BinaryFile f(tmp.path(), "rb");
    long l = 0;
    unsigned long ul = 0;
    float floats[3] = {};
    long longs[2] = {};
    double d = 0;
    EXPECT_TRUE(f.readLong(l));
    EXPECT_TRUE(f.readULong(ul));
    EXPECT_TRUE(f.readFloats(floats, 3));
    EXPECT_TRUE(f.readLongs(longs, 2));
    EXPECT_TRUE(f.readDouble(d));
    EXPECT_EQ(l, -5);
    EXPECT_EQ(ul, 4000000000ul);
    EXPECT_EQ(floats[2], 0.25f);
    EXPECT_EQ(longs[1], -7);
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(f.bytesLeft(), 0u);
    // The reads took exactly the 4+4+12+8+8 = 36 bytes in the file. Reaching the end does not set
    // the flag; only a read that asks for more does, so a loop on atEnd alone would run once too
    // often.
    EXPECT_FALSE(f.atEnd());
}

TEST(BinaryFile, ShortReadSetsEndOfFileNotError) {
    TempFile tmp(Bytes{1, 2});
    BinaryFile f(tmp.path(), "rb");
    EXPECT_EQ(f.bytesLeft(), 2u);
    int v = 0;
    // An int needs four bytes and the file has two. The failed read still uses those two up, so
    // bytesLeft drops to 0 and a retry has to seek back first.
    EXPECT_FALSE(f.readInt(v));
    EXPECT_TRUE(f.atEnd());
    EXPECT_FALSE(f.hasError());
    EXPECT_EQ(f.bytesLeft(), 0u);
    // seek(0) clears the end-of-file flag and reading starts over.
    EXPECT_TRUE(f.seek(0));
    EXPECT_FALSE(f.atEnd());
    char c = 0;
    EXPECT_TRUE(f.readChar(c));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(f.tell(), 1);
    char none[1];
    // Asking for zero characters succeeds on an open file; on one that failed to open the same
    // request returns false.
    EXPECT_TRUE(f.readChars(none, 0));
}

// Without a mode the constructor picks one by whether the file exists: "wb+" creates a missing
// file, "rb+" keeps the contents of an existing one.
TEST(BinaryFile, OpenWithoutModeCreatesOrUpdatesInPlace) {
    TempFile tmp;
    {
        BinaryFile f(tmp.path());
        EXPECT_TRUE(f.isValid());
        EXPECT_STREQ(f.mode(), "wb+");
        EXPECT_TRUE(f.isEmpty());
        EXPECT_TRUE(f.exists());
    }
    tmp.write(Bytes(100, 0xAA));
    {
        BinaryFile f(tmp.path());
        EXPECT_STREQ(f.mode(), "rb+");
        EXPECT_FALSE(f.isEmpty());
        const char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_TRUE(f.writeChars(ten, 10));
    }
    Bytes b = tmp.read();
    // The size is still 100 after writing ten bytes, so opening did not truncate. Bytes 0 to 9 are
    // new and byte 10 keeps its old 0xAA.
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[9], 10);
    EXPECT_EQ(b[10], 0xAA);
}

TEST(BinaryFile, FileThatFailedToOpenReportsFailureEverywhere) {
    TempFile tmp;  // never created
    BinaryFile f(tmp.path(), "rb");
    EXPECT_FALSE(f.isValid());
    EXPECT_FALSE(f.exists());
    EXPECT_FALSE(BinaryFile::exists(tmp.path()));
    int v = 0;
    // Filled with x so that the empty string found after the failed readCString proves the call
    // wrote a terminator. Callers can print the buffer without checking the result.
    char buf[8] = "xxxxxxx";
    EXPECT_FALSE(f.readInt(v));
    EXPECT_FALSE(f.writeInt(v));
    EXPECT_FALSE(f.readChars(buf, 0));
    EXPECT_FALSE(f.readCString(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(f.writeCString("a"));
    EXPECT_FALSE(f.seek(0));
    EXPECT_FALSE(f.seekEnd());
    EXPECT_FALSE(f.flush());
    EXPECT_EQ(f.tell(), -1);
    // Both flags are up on a file that never opened, so a read loop that tests either one stops.
    EXPECT_TRUE(f.atEnd());
    EXPECT_TRUE(f.hasError());
    EXPECT_EQ(f.bytesLeft(), 0u);
    EXPECT_FALSE(f.erase());
    f.clearError();
    EXPECT_STREQ(f.mode(), "rb");
    EXPECT_STREQ(f.name(), tmp.path());
}

TEST(BinaryFile, CStringsStopAtNulAndAtTheBufferSize) {
    TempFile tmp;
    {
        BinaryFile f(tmp.path(), "wb");
        EXPECT_TRUE(f.writeCString("ab"));
        EXPECT_TRUE(f.writeCString("longer text"));
        f.writeChars("tail", 4);  // no NUL before the end of the file
    }
    const Bytes written = tmp.read();
    ASSERT_EQ(written.size(), 3u + 12u + 4u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), (Bytes{0x61, 0x62, 0x00}));
    BinaryFile f(tmp.path(), "rb");
    // Room for five characters and the terminator, fewer than the second string needs.
    char buf[6];
    EXPECT_TRUE(f.readCString(buf, sizeof buf));
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(f.tell(), 3);  // stopped right after the NUL
    EXPECT_TRUE(f.readCString(buf, sizeof buf));  // cut at the buffer's size: still true
    EXPECT_STREQ(buf, "longe");
    char rest[32];
    // The cut read took five characters and dropped none, so this one starts at offset 8 and picks
    // up the remainder. A caller with a small buffer must keep reading to reach the next string.
    EXPECT_TRUE(f.readCString(rest, sizeof rest));
    EXPECT_STREQ(rest, "r text");
    EXPECT_TRUE(f.readCString(rest, sizeof rest));  // ends at the end of the file
    EXPECT_STREQ(rest, "tail");
}

TEST(BinaryFile, EraseEmptiesTheFile) {
    TempFile tmp(Bytes(50, 1));
    BinaryFile f(tmp.path());
    EXPECT_FALSE(f.isEmpty());
    EXPECT_TRUE(f.erase());
    EXPECT_TRUE(f.isValid());
    EXPECT_TRUE(f.isEmpty());
    EXPECT_TRUE(f.writeInt(3));
    // tmp.read looks at the file on its own, so the int must leave BinaryFile's buffer first. A
    // size of 4 then shows that the old 50 bytes are gone.
    EXPECT_TRUE(f.flush());
    EXPECT_EQ(tmp.read().size(), 4u);
}

TEST(BinaryFile, MarkedFormatErrorShowsAsErrorUntilCleared) {
    TempFile tmp(Bytes{1, 2, 3, 4});
    BinaryFile f(tmp.path(), "rb");
    EXPECT_FALSE(f.hasError());
    // Marks a failure found in the content rather than in reading it: hasError turns true although
    // no read or write has failed.
    f.markFailed();
    EXPECT_TRUE(f.hasError());
    EXPECT_TRUE(f.formatError());
    f.clearError();
    EXPECT_FALSE(f.hasError());
}

TEST(BinaryFile, BytesLeftFollowsPositionAndWrites) {
    TempFile tmp(Bytes(10, 0));
    BinaryFile f(tmp.path());
    EXPECT_EQ(f.bytesLeft(), 10u);
    EXPECT_TRUE(f.seek(4));
    EXPECT_EQ(f.bytesLeft(), 6u);
    EXPECT_TRUE(f.seekEnd());
    EXPECT_TRUE(f.writeInt(1));
    EXPECT_TRUE(f.seek(0));
    // The int appended at offset 10 grew the file to 14 bytes, and bytesLeft counts it although
    // nothing was flushed explicitly.
    EXPECT_EQ(f.bytesLeft(), 14u);
}

TEST(BinaryFile, ExtractionOperators) {
    TempFile tmp(Bytes{0x2A, 0, 0, 0, 0x07, 0, 0, 0});
    BinaryFile f(tmp.path(), "rb");
    int a = 0;
    f >> a;
    EXPECT_EQ(a, 42);
    unsigned* p = nullptr;
    // Extraction into a pointer allocates the value and hands it to the caller, who has to delete
    // it.
    f >> p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 7u);
    delete p;
}

TEST(BinaryFile, ValuesCrossTheReadBlockAndThePositionIsCounted) {
    // Ints at every offset modulo 4 around the 64 KiB block edges, a large array between them.
    TempFile tmp;
    std::vector<char> big(200000);  // more than a block beyond the block it starts in
    // The pattern repeats every 256 bytes, so data shifted by fewer bytes than that would not
    // compare equal.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    {
        BinaryFile f(tmp.path(), "wb");
        EXPECT_TRUE(f.writeChar('x'));  // every int below sits at an odd offset
        for (int i = 0; i < 20000; ++i) ASSERT_TRUE(f.writeInt(i));
        // 1 + 20000 * 4 = 80001. Adding the 200000 array bytes and the two of the short gives the
        // 280003 below.
        EXPECT_EQ(f.tell(), 80001);
        EXPECT_TRUE(f.writeChars(big.data(), big.size()));
        EXPECT_TRUE(f.writeShort(-3));
        EXPECT_EQ(f.tell(), 280003);
    }
    EXPECT_EQ(tmp.read().size(), 280003u);
    BinaryFile f(tmp.path(), "rb");
    char c = 0;
    EXPECT_TRUE(f.readChar(c));
    for (int i = 0; i < 20000; ++i) {
        // No expected value is negative, so a read that reported success without storing anything
        // would be caught.
        int v = -1;
        ASSERT_TRUE(f.readInt(v));
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(f.tell(), 80001);
    std::vector<char> back(big.size());
    EXPECT_TRUE(f.readChars(back.data(), back.size()));
    EXPECT_EQ(back, big);
    EXPECT_EQ(f.tell(), 280001);
    EXPECT_TRUE(f.seek(280001 - 4));  // back into the array, which went straight to its target
    int tail = 0;
    EXPECT_TRUE(f.readInt(tail));
    EXPECT_EQ(std::memcmp(&tail, big.data() + big.size() - 4, 4), 0);
    short s = 0;
    EXPECT_TRUE(f.readShort(s));
    EXPECT_EQ(s, -3);
    EXPECT_EQ(f.bytesLeft(), 0u);
    EXPECT_FALSE(f.atEnd());  // no read has come short yet

    // Seeking: back into the bytes just read, to a place far behind, and past the end.
    EXPECT_TRUE(f.seek(280001));
    EXPECT_TRUE(f.readShort(s));
    EXPECT_EQ(s, -3);
    EXPECT_TRUE(f.seek(65533));  // the int at 65533 spans the first block's end
    int v = 0;
    EXPECT_TRUE(f.readInt(v));
    // Int i starts at offset 1 + 4 * i, so 65533 holds 16383. Three of its bytes lie before the
    // 65536 edge and one after it, and the read has to join them.
    EXPECT_EQ(v, (65533 - 1) / 4);
    EXPECT_EQ(f.tell(), 65537);
    EXPECT_TRUE(f.seek(280002));
    EXPECT_FALSE(f.readShort(s));  // one byte left
    EXPECT_TRUE(f.atEnd());
    // The short read moved past the single remaining byte, so the position is the file's size, not
    // the 280002 where the read began.
    EXPECT_EQ(f.tell(), 280003);
    EXPECT_FALSE(f.seek(-1));
    EXPECT_TRUE(f.atEnd());  // a failed seek changes nothing
    // Seeking to the end clears the flag even though the position stays the same.
    EXPECT_TRUE(f.seekEnd());
    EXPECT_FALSE(f.atEnd());
    EXPECT_EQ(f.tell(), 280003);
}

// C streams need a repositioning or flush between reading and writing. BinaryFile takes care of
// that itself, so the calls here switch direction without a seek.
TEST(BinaryFile, ReadingAndWritingTakeTurnsOnAnUpdateFile) {
    TempFile tmp(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    {
        BinaryFile f(tmp.path());  // "rb+"
        char c[3] = {};
        EXPECT_TRUE(f.readChars(c, 3));
        EXPECT_TRUE(f.writeChar(99));  // lands at offset 3, not after what the block read ahead
        EXPECT_EQ(f.tell(), 4);
        EXPECT_TRUE(f.readChar(c[0]));  // and reading goes on after it
        EXPECT_EQ(c[0], 5);
        EXPECT_TRUE(f.seekEnd());
        EXPECT_TRUE(f.writeShort(0x0D0D));
        EXPECT_TRUE(f.seek(10));
        short s = 0;
        EXPECT_TRUE(f.readShort(s));
        // Bytes 11 and 12 at offsets 10 and 11, low byte first, give 0x0C0B. The next read starts
        // at 12, where the appended short begins.
        EXPECT_EQ(s, 0x0C0B);
        EXPECT_TRUE(f.readShort(s));  // the bytes just written, read back before any flush
        EXPECT_EQ(s, 0x0D0D);
        EXPECT_FALSE(f.isEmpty());
    }
    EXPECT_EQ(tmp.read(), (Bytes{1, 2, 3, 99, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13}));
}

TEST(BinaryFile, AnAdoptedHandleStartsWhereItStands) {
    TempFile tmp(Bytes{1, 0, 0, 0, 2, 0, 0, 0});
    std::FILE* fp = std::fopen(tmp.path(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fseek(fp, 4, SEEK_SET), 0);
    BinaryFile f(fp, "adopted", "rb");
    // The position counts from the start of the file, not from where the handle was taken over, so
    // seek and tell keep their usual meaning.
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(f.bytesLeft(), 4u);
    int v = 0;
    EXPECT_TRUE(f.readInt(v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(f.readInt(v));
    EXPECT_TRUE(f.atEnd());
}
