// The mixer of a QMDX session, block by block: how many times a sound plays for each loop count, the
// notices of sounds that end, pause and restart, flush, free channels, and volumes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QmdxMixer.h"

using qmdx::Ended;
using qmdx::Mixer;
using qmdx::Wave;

namespace {

Wave steady(std::size_t n, std::int16_t value) {
    Wave w;
    w.samples.assign(n, value);
    return w;
}

// Mixes count samples and returns them; the sounds that ended are appended to ended.
std::vector<int> mix(Mixer& m, std::size_t count, std::vector<Ended>& ended) {
    std::vector<std::int16_t> out(count, 12345);
    m.mix(out.data(), count, ended);
    return std::vector<int>(out.begin(), out.end());
}

// How many samples are not silent.
std::size_t sounding(const std::vector<int>& v) {
    std::size_t n = 0;
    for (int s : v) n += s != 0;
    return n;
}

}  // namespace

TEST(QmdxMixer, LoopCountsAndTheNoticeAtTheEnd) {
    struct Case {
        std::int32_t loops;
        std::size_t sounding;  // of 100 samples mixed, with a 10-sample wave
        bool ended;
    };
    const Case cases[] = {{0, 10, true}, {2, 30, true}, {-1, 100, false}, {-7, 100, false}};
    const Wave w = steady(10, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "loops " << c.loops);
        Mixer m(8);
        m.open(3);
        ASSERT_TRUE(m.play(3, &w, c.loops, 0xBEEF));
        std::vector<Ended> ended;
        // In blocks that do not divide the wave's length.
        std::vector<int> all;
        for (int block = 0; block < 10; ++block) {
            const std::vector<int> part = mix(m, 10 + (block % 2 ? 3 : -3), ended);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(sounding(all), c.sounding);
        EXPECT_EQ(m.isDone(3), c.ended);
        ASSERT_EQ(ended.size(), c.ended ? 1u : 0u);
        if (c.ended) {
            EXPECT_EQ(ended[0].channel, 3);
            EXPECT_EQ(ended[0].wave, &w);
            EXPECT_EQ(ended[0].notify, 0xBEEFu);
        }
    }
}

TEST(QmdxMixer, PauseHoldsThePlaceRestartGoesOnFlushEndsWithoutNotice) {
    Wave ramp;
    for (int i = 1; i <= 8; ++i) ramp.samples.push_back(static_cast<std::int16_t>(i * 100));
    Mixer m(2);
    m.open(0);
    m.open(1);
    m.play(0, &ramp, 0, 1);
    std::vector<Ended> ended;
    EXPECT_EQ(mix(m, 3, ended), (std::vector<int>{100, 200, 300}));
    m.pause(0);
    EXPECT_TRUE(m.isPaused(0));
    EXPECT_FALSE(m.isDone(0));                  // a paused sound is not done
    EXPECT_EQ(m.findFree(0), 1);                // nor is its channel free
    EXPECT_EQ(mix(m, 4, ended), (std::vector<int>{0, 0, 0, 0}));
    m.restart(0);
    EXPECT_EQ(mix(m, 6, ended), (std::vector<int>{400, 500, 600, 700, 800, 0}));
    EXPECT_EQ(ended.size(), 1u);

    m.play(1, &ramp, -1, 1);
    mix(m, 2, ended);
    m.flush(1);
    EXPECT_TRUE(m.isDone(1));
    EXPECT_EQ(mix(m, 3, ended), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ended.size(), 1u);
}

TEST(QmdxMixer, FreeChannelsAndClosedOnes) {
    const Wave w = steady(4, 1);
    Mixer m(4);
    EXPECT_EQ(m.findFree(0), -1);  // nothing open yet
    EXPECT_FALSE(m.play(0, &w, 0, 0));
    for (int c = 0; c < 4; ++c) m.open(c);
    EXPECT_EQ(m.findFree(0), 0);
    EXPECT_EQ(m.findFree(2), 2);
    m.play(0, &w, -1, 0);
    m.play(2, &w, -1, 0);
    EXPECT_EQ(m.findFree(0), 1);
    EXPECT_EQ(m.findFree(2), 3);
    m.close(3);
    EXPECT_EQ(m.findFree(2), -1);
    m.close(2);  // ends its sound
    EXPECT_TRUE(m.isDone(2));
    // Forgetting a wave ends every channel that plays it.
    m.forget(&w);
    EXPECT_TRUE(m.isDone(0));
    const Wave none;
    EXPECT_FALSE(m.play(1, &none, 0, 0));
    EXPECT_FALSE(m.play(-1, &w, 0, 0));
    EXPECT_FALSE(m.play(4, &w, 0, 0));
    EXPECT_EQ(Mixer(0).channelCount(), 1);
    EXPECT_EQ(Mixer(99).channelCount(), 16);
}

TEST(QmdxMixer, VolumesAreClampedAndScaleTheMix) {
    struct Case {
        std::int32_t master, channel;
        std::int32_t masterKept, channelKept;
        int sample;  // a 32767 sample mixed
    };
    const Case cases[] = {
        {32767, 32767, 32767, 32767, 32767},
        {32767, 49250, 32767, 32767, 32767},  // over the scale: full
        {25000, 32767, 25000, 32767, 25000},
        {32767, 100, 32767, 100, 100},
        {-5, 32767, 0, 32767, 0},
    };
    const Wave loud = steady(1, 32767);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "master " << c.master << " channel " << c.channel);
        Mixer m(1);
        m.open(0);
        m.setMasterVolume(c.master);
        m.setChannelVolume(0, c.channel);
        EXPECT_EQ(m.masterVolume(), c.masterKept);
        EXPECT_EQ(m.channelVolume(0), c.channelKept);
        m.play(0, &loud, 0, 0);
        std::vector<Ended> ended;
        EXPECT_EQ(mix(m, 1, ended)[0], c.sample);
    }
    // Channels add up and the sum is clamped.
    Mixer m(3);
    const Wave low = steady(1, -30000);
    for (int c = 0; c < 3; ++c) {
        m.open(c);
        m.play(c, c == 2 ? &loud : &low, 0, 0);
    }
    std::vector<Ended> ended;
    EXPECT_EQ(mix(m, 1, ended)[0], -30000 - 30000 + 32767);
    for (int c = 0; c < 2; ++c) m.play(c, &low, 0, 0);
    m.flush(2);
    EXPECT_EQ(mix(m, 1, ended)[0], -32768);
}
