// Wave files as the mixer takes them: the formats it plays turned into mono 16-bit samples at its
// rate, chunks in any order, data cut short, and every file it must refuse without reading beyond
// the bytes it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QmdxWave.h"
#include "tests/support/ScratchFolder.h"
#include "tools/resgen/LittleEndian.h"
#include "tests/support/WholeFile.h"

using qmdx::Wave;
using qmdx::decodeWave;

namespace {

using Bytes = std::vector<std::uint8_t>;

using resgen::put16;
using resgen::put32;

// The length written is the body's true size unless claimed gives another, which lets a test
// announce more bytes than follow. 0xFFFFFFFF stands for the true size, so that one length cannot
// be claimed.
void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t claimed = 0xFFFFFFFF) {
    b.insert(b.end(), id, id + 4);
    put32(b, claimed == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : claimed);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks begin at even offsets, so a 3-byte body is followed by one zero byte that its
    // length field does not count.
    if (body.size() & 1) b.push_back(0);
}
// A blockAlign of 0 means the value that fits the format, such as 2 channels * 16 bits / 8 = 4
// bytes. Another value goes into the header as it is, and into the bytes per second, to build a
// format that contradicts itself.
Bytes fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, unsigned blockAlign = 0) {
    Bytes f;
    const unsigned align = blockAlign ? blockAlign : channels * bits / 8;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}
Bytes pcm16(const std::vector<int>& samples) {
    Bytes d;
    // The cast through int16_t keeps the two's complement bits: -7 is stored as 0xFFF9.
    for (int s : samples) put16(d, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    return d;
}
// RIFF "WAVE" around the chunks.
Bytes riff(const Bytes& chunks) {
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF length counts the four bytes of "WAVE" and the chunks, but not the eight bytes of
    // tag and length before them.
    put32(b, static_cast<std::uint32_t>(4 + chunks.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}
Bytes wave(const Bytes& format, const Bytes& data) {
    Bytes c;
    chunk(c, "fmt ", format);
    chunk(c, "data", data);
    return riff(c);
}

std::vector<int> decoded(const Bytes& file) {
    Wave w;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return. After a failure the caller still compares whatever samples there are.
    EXPECT_TRUE(decodeWave(file.data(), file.size(), w, error)) << error;
    return std::vector<int>(w.samples.begin(), w.samples.end());
}

}  // namespace

TEST(QmdxWave, FormatsBecomeMonoSixteenBitAtTheMixerRate) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<int> samples;
    };
    Bytes listThenFmt;
    chunk(listThenFmt, "LIST", {'x', 'y', 'z'});  // odd size: padded
    chunk(listThenFmt, "fmt ", fmt(1, 1, 22050, 16));
    chunk(listThenFmt, "data", pcm16({7, -7}));
    Bytes dataFirst;
    chunk(dataFirst, "data", pcm16({5, 6}));
    chunk(dataFirst, "fmt ", fmt(1, 1, 22050, 16));
    Bytes bigFormat = fmt(1, 1, 22050, 16);
    bigFormat.insert(bigFormat.end(), {0, 0});  // an 18-byte format chunk (cbSize)
    // The expected samples follow from the input: 8-bit 255 gives (255 - 128) * 256 = 32512 and 0
    // gives -32768; the stereo pair 1000 and 3000 gives 2000. At half the rate two samples become
    // four: 500 lies halfway between 0 and 1000, and the last one, with nothing after it, is
    // repeated. The claim of 1000 bytes yields the three samples that the 6 bytes present hold.
    const Case cases[] = {
        {"16-bit mono at the mixer rate", wave(fmt(1, 1, 22050, 16), pcm16({0, 1000, -32768, 32767})),
         {0, 1000, -32768, 32767}},
        {"8-bit unsigned", wave(fmt(1, 1, 22050, 8), {128, 255, 0}), {0, 32512, -32768}},
        {"16-bit stereo: the mean", wave(fmt(1, 2, 22050, 16), pcm16({1000, 3000, -10, 10})), {2000, 0}},
        {"half the rate: every other sample between", wave(fmt(1, 1, 11025, 16), pcm16({0, 1000})),
         {0, 500, 1000, 1000}},
        {"a chunk before the format", riff(listThenFmt), {7, -7}},
        {"data before the format", riff(dataFirst), {5, 6}},
        {"a longer format chunk", wave(bigFormat, pcm16({3})), {3}},
        {"data claimed longer than the file", [] {
             Bytes c;
             chunk(c, "fmt ", fmt(1, 1, 22050, 16));
             chunk(c, "data", pcm16({1, 2, 3}), 1000);
             return riff(c);
         }(), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoded(c.file), c.samples);
    }
}

TEST(QmdxWave, FilesItMustRefuse) {
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    Bytes noData;
    chunk(noData, "fmt ", fmt(1, 1, 22050, 16));
    Bytes noFormat;
    chunk(noFormat, "data", pcm16({1}));
    Bytes shortFormat;
    chunk(shortFormat, "fmt ", {1, 0, 1, 0});
    // 601 s of 8-bit samples at 1000 Hz: over the ten minutes the mixer holds.
    Bytes tooLong = wave(fmt(1, 1, 1000, 8), Bytes(601000, 128));
    Bytes empty = wave(fmt(1, 1, 22050, 16), {});
    // The alignment case gives 2 bytes for a stereo 16-bit frame, which takes 4. In the half-frame
    // case the one data byte is followed by a pad byte, which must not be taken as the second half
    // of a sample.
    const Case cases[] = {
        {"no RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF WAVE file"},
        {"too short for a header", {'R', 'I', 'F', 'F'}, "not a RIFF WAVE file"},
        {"no data chunk", riff(noData), "no data chunk"},
        {"no format chunk", riff(noFormat), "no format chunk"},
        {"format chunk cut short", riff(shortFormat), "short format chunk"},
        {"float samples", wave(fmt(3, 1, 22050, 32), {0, 0, 0, 0}), "not PCM"},
        {"24-bit samples", wave(fmt(1, 1, 22050, 24), {0, 0, 0}), "not 8 or 16 bits a sample"},
        {"three channels", wave(fmt(1, 3, 22050, 16), pcm16({0, 0, 0})), "not mono or stereo"},
        {"rate 500 Hz", wave(fmt(1, 1, 500, 16), pcm16({0})), "sample rate out of range"},
        {"block alignment of another format", wave(fmt(1, 2, 22050, 16, 2), pcm16({0, 0})),
         "block alignment does not match the format"},
        {"no samples", empty, "no samples"},
        {"half a frame", wave(fmt(1, 1, 22050, 16), {1}), "no samples"},
        {"ten minutes and more", tooLong, "longer than the mixer holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wave w;
        std::string error;
        EXPECT_FALSE(decodeWave(c.file.data(), c.file.size(), w, error));
        // The exact reason is compared so that a file refused at some other check does not pass
        // for its case.
        EXPECT_EQ(error, c.reason);
    }
}

TEST(QmdxWave, ReadsAFileFromAnOffset) {
    testsupport::ScratchFolder folder("qmdx");
    Bytes file = {'j', 'u', 'n', 'k'};
    const Bytes w = wave(fmt(1, 1, 22050, 16), pcm16({9, 8}));
    file.insert(file.end(), w.begin(), w.end());
    const std::string path = folder.file("offset.wav");
    ASSERT_TRUE(testsupport::writeWholeFile(path, file.data(), file.size()));

    Wave out;
    std::string error;
    // Offset 4 is where the RIFF header starts, after the bytes of "junk"; from offset 0 the same
    // file has no RIFF tag and is refused.
    ASSERT_TRUE(qmdx::readWaveFile(path.c_str(), 4, out, error)) << error;
    EXPECT_EQ(std::vector<int>(out.samples.begin(), out.samples.end()), (std::vector<int>{9, 8}));
    EXPECT_FALSE(qmdx::readWaveFile(path.c_str(), 0, out, error));
    EXPECT_EQ(error, "not a RIFF WAVE file");
    EXPECT_FALSE(qmdx::readWaveFile(path.c_str(), file.size() + 1, out, error));
    EXPECT_EQ(error, "offset beyond the end of the file");
    EXPECT_FALSE(qmdx::readWaveFile(folder.file("missing.wav").c_str(), 0, out, error));
    EXPECT_EQ(error, "cannot open the file");
    EXPECT_FALSE(qmdx::readWaveFile(nullptr, 0, out, error));
}
