// Wave files as a player reads them: the RIFF header, the format fields, the quantised samples and
// the padding of an odd data chunk; and the sound designs: their format, their level, the launcher's
// file sizes, the swarm loop's seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Sounds.h"
#include "WaveFile.h"

using namespace resgen;

namespace {

using Bytes = std::vector<std::uint8_t>;

unsigned u16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }
std::string tag(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

Sound sound(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::vector<float> samples) {
    Sound s;
    s.format.sampleRate = rate;
    s.format.channels = channels;
    s.format.bitsPerSample = bits;
    s.samples = std::move(samples);
    return s;
}

}  // namespace

TEST(WaveFile, HeaderFieldsForEachFormat) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels, bits;
        std::size_t frames;
        std::uint32_t byteRate, blockAlign, dataBytes, fileBytes;
    };
    const Case cases[] = {
        {22050, 1, 16, 3, 44100, 2, 6, 50},
        {44100, 2, 16, 2, 176400, 4, 8, 52},
        {8000, 2, 8, 1, 16000, 2, 2, 46},
        {11025, 1, 8, 3, 11025, 1, 3, 48},          // odd data: one pad byte
        // Files of a given size: 800 bytes of 8-bit mono, 132,148 bytes of 16-bit mono.
        {11025, 1, 8, 800, 11025, 1, 800, 844},
        {22050, 1, 16, 66074, 44100, 2, 132148, 132192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " x " << c.bits << " bits, "
                                          << c.frames << " frames");
        const Bytes f = waveFile(sound(c.rate, c.channels, c.bits, std::vector<float>(c.frames * c.channels, 0.0f)));
        ASSERT_EQ(f.size(), c.fileBytes);
        EXPECT_EQ(tag(f, 0), "RIFF");
        EXPECT_EQ(u32(f, 4), c.fileBytes - 8);
        EXPECT_EQ(tag(f, 8), "WAVE");
        EXPECT_EQ(tag(f, 12), "fmt ");
        EXPECT_EQ(u32(f, 16), 16u);
        EXPECT_EQ(u16(f, 20), 1u);  // PCM
        EXPECT_EQ(u16(f, 22), c.channels);
        EXPECT_EQ(u32(f, 24), c.rate);
        EXPECT_EQ(u32(f, 28), c.byteRate);
        EXPECT_EQ(u16(f, 32), c.blockAlign);
        EXPECT_EQ(u16(f, 34), c.bits);
        EXPECT_EQ(tag(f, 36), "data");
        EXPECT_EQ(u32(f, 40), c.dataBytes);
        if (c.dataBytes & 1) EXPECT_EQ(f.back(), 0);
    }
}

TEST(WaveFile, SamplesAreRoundedAndClamped) {
    const std::vector<float> in = {-1.0f, 0.0f, 1.0f, 0.5f, -2.0f, 3.0f, std::nanf("")};
    const Bytes f16 = waveFile(sound(22050, 1, 16, in));
    const int expect16[] = {-32767, 0, 32767, 16384, -32767, 32767, 0};
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(u16(f16, 44 + 2 * i)), expect16[i]) << "16-bit sample " << i;
    const Bytes f8 = waveFile(sound(22050, 1, 8, in));
    const int expect8[] = {0, 128, 255, 191, 0, 255, 128};  // unsigned, 128 is silence
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(f8[44 + i], expect8[i]) << "8-bit sample " << i;
}

TEST(WaveFile, FormatsItCannotWriteGiveNothing) {
    EXPECT_TRUE(waveFile(sound(22050, 1, 24, {0.0f})).empty());
    EXPECT_TRUE(waveFile(sound(22050, 0, 16, {})).empty());
    EXPECT_TRUE(waveFile(sound(0, 1, 16, {0.0f})).empty());
    EXPECT_TRUE(waveFile(sound(22050, 2, 16, {0.0f, 0.0f, 0.0f})).empty());  // half a frame
    EXPECT_EQ(waveFile(sound(22050, 1, 16, {})).size(), 44u);                // no samples is a file
}

TEST(SoundDesigns, EveryDesignIsAnAudibleUnclippedShortMonoSound) {
    // The launcher's sounds are files of fixed sizes (fileBytes); the game's may be any length
    // within their bounds.
    const struct {
        const char* name;
        double minSeconds, maxSeconds;
        std::size_t fileBytes;
    } designs[] = {
        {"click", 0.01, 0.05, 844},    {"explosion", 0.2, 2.0, 0}, {"fail", 0.2, 2.0, 0}, {"gun", 0.2, 2.0, 0},
        {"start", 2.0, 3.5, 132192}, {"swarm", 0.2, 2.0, 0},     {"winner", 0.2, 2.0, 0},
    };
    std::vector<std::string> listed;
    for (const auto& d : designs) listed.push_back(d.name);
    EXPECT_EQ(soundDesigns(), listed);
    for (const auto& d : designs) {
        const std::string name = d.name;
        SCOPED_TRACE(name);
        Sound s;
        ASSERT_TRUE(makeSound(name, s));
        EXPECT_EQ(s.format.sampleRate, 22050u);
        EXPECT_EQ(s.format.channels, 1u);
        EXPECT_EQ(s.format.bitsPerSample, 16u);
        const double seconds = static_cast<double>(s.frames()) / s.format.sampleRate;
        EXPECT_GE(seconds, d.minSeconds);
        EXPECT_LE(seconds, d.maxSeconds);
        float peak = 0.0f;
        for (float v : s.samples) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.5f);
        EXPECT_LT(peak, 0.95f);
        // The same sound on every build.
        Sound again;
        makeSound(name, again);
        EXPECT_EQ(s.samples, again.samples);
        EXPECT_FALSE(waveFile(s).empty());
        if (d.fileBytes) EXPECT_EQ(waveFile(s).size(), d.fileBytes);
    }
    Sound none;
    EXPECT_FALSE(makeSound("fanfare", none));
}

// Played over and over, the swarm must not click where its end meets its start, nor dip in level:
// the step across the seam is no bigger than the steps inside it, and the level at both ends is the
// level of the whole.
TEST(SoundDesigns, SwarmLoopJoinsWithoutASeam) {
    Sound s;
    ASSERT_TRUE(makeSound("swarm", s));
    const std::vector<float>& v = s.samples;
    ASSERT_EQ(v.size(), 44100u);
    std::vector<float> steps;
    for (std::size_t i = 1; i < v.size(); ++i) steps.push_back(std::fabs(v[i] - v[i - 1]));
    std::sort(steps.begin(), steps.end());
    const float typical = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::fabs(v.front() - v.back()), typical);

    auto rms = [&v](std::size_t from, std::size_t count) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(v[i]) * v[i];
        return std::sqrt(sum / static_cast<double>(count));
    };
    const double whole = rms(0, v.size());
    const std::size_t edge = 2205;  // 0.1 s
    EXPECT_GT(rms(0, edge), whole / 2);
    EXPECT_GT(rms(v.size() - edge, edge), whole / 2);
}
