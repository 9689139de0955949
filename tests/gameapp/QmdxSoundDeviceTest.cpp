// The game's sound device against a recording stand-in for the QMDX library: which library calls
// each operation makes, with which arguments, and what it reports.
#include <cmath>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/QmdxSoundDevice.h"

namespace {

// The library stand-in: every call becomes a line; sessions and waves are small fake handles.
struct FakeQmdx {
    // One line per library call, in the order made. Tests compare the whole vector, so a missing,
    // extra or reordered call fails just as a wrong argument does.
    std::vector<std::string> calls;
    bool failInit = false;
    std::set<std::string> unreadable;  // files OpenWave refuses
    std::deque<int> channels;          // what FindChannel returns, in turn (then 0, 1, 2 ...)
    std::deque<int> doneAnswers;       // what IsChannelDone returns, in turn (then 1)
    // Advances only when the channels queue is empty; a queued answer leaves it as it was.
    int nextChannel = 0;
    // Starts at 1, so the first wave opened after a reset is w1. A refused open uses up no number.
    int nextWave = 1;

    // The library's functions are plain function pointers with no context argument, so they reach
    // the test's recorder through this static. It must be set before the first library call, since
    // record and the fakes dereference it unchecked.
    static FakeQmdx* current;
    static const QMDX_SESSION kSession;

    // Turns a handle into a stable name for the record: the session is s, 0x102 is w2, zero is
    // null. A pointer from anywhere else shows as a question mark, so a wrong handle makes the
    // comparison fail.
    static std::string handle(const void* p) {
        if (p == kSession) return "s";
        const auto v = reinterpret_cast<std::uintptr_t>(p);
        if (v == 0) return "null";
        if (v >= 0x100 && v < 0x200) return "w" + std::to_string(v - 0x100);
        return "?";
    }
    template <typename... Args>
    static void record(const char* name, Args... args) {
        // Arguments are joined by single blanks without quotes, numbers in decimal, so flags
        // appear as decimal values in the expected lines.
        std::ostringstream line;
        line << name;
        ((line << ' ' << args), ...);
        current->calls.push_back(line.str());
    }
    // A block's fields, and whether any byte outside them is set.
    static std::string block(const void* p, std::size_t size, std::size_t fieldAt) {
        if (!p) return "{null}";
        const auto* b = static_cast<const unsigned char*>(p);
        std::uint32_t first = 0, field = 0;
        // The fields are copied out with memcpy because the block arrives as untyped memory, and
        // reading it through a cast pointer could break alignment or aliasing rules.
        std::memcpy(&first, b, 4);
        std::memcpy(&field, b + fieldAt, 4);
        bool other = false;
        // Starts after the first four bytes and skips the four at fieldAt, so a non-zero byte
        // anywhere else in the block adds the word other. An expected {64 8} therefore also
        // demands that the rest of the block is zero.
        for (std::size_t i = 4; i < size; ++i)
            if ((i < fieldAt || i >= fieldAt + 4) && b[i]) other = true;
        std::ostringstream s;
        s << '{' << first << ' ' << field << (other ? " other" : "") << '}';
        return s.str();
    }

    static QMDX_SESSION QMDX_CALL initEx(const void* config) {
        record("InitEx", block(config, QMDX_CONFIG_SIZE, QMDX_CONFIG_CHANNELS_AT));
        // The attempt is recorded before it fails, so a failed start still leaves one InitEx line.
        return current->failInit ? nullptr : kSession;
    }
    static int32_t QMDX_CALL activate(QMDX_SESSION s, int32_t on) {
        record("Activate", handle(s), on);
        return 0;
    }
    static int32_t QMDX_CALL openChannel(QMDX_SESSION s, int32_t c, int32_t all) {
        record("OpenChannel", handle(s), c, all);
        return 0;
    }
    static int32_t QMDX_CALL configureChannel(QMDX_SESSION s, int32_t c, uint32_t f, int32_t a, int32_t b) {
        record("ConfigureChannel", handle(s), c, f, a, b);
        return 0;
    }
    static int32_t QMDX_CALL setVolume(QMDX_SESSION s, int32_t c, uint32_t flags, int32_t v) {
        record("SetVolume", handle(s), c, flags, v);
        return 0;
    }
    static QMDX_WAVE QMDX_CALL openWave(QMDX_SESSION s, const char* path, int32_t offset, int32_t flags) {
        record("OpenWave", handle(s), path, offset, flags);
        // Comes after the recording and before the numbering: a refused file shows in the record
        // but does not shift the names of later waves.
        if (current->unreadable.count(path)) return nullptr;
        return reinterpret_cast<QMDX_WAVE>(static_cast<std::uintptr_t>(0x100 + current->nextWave++));
    }
    static int32_t QMDX_CALL findChannel(QMDX_SESSION s, int32_t first, int32_t r) {
        record("FindChannel", handle(s), first, r);
        // Queued answers go first, which lets a test pick a channel or a negative value for none
        // free. After them the count takes over.
        if (!current->channels.empty()) {
            const int c = current->channels.front();
            current->channels.pop_front();
            return c;
        }
        return current->nextChannel++;
    }
    static int32_t QMDX_CALL playEx(QMDX_SESSION s, int32_t c, int32_t flags, QMDX_WAVE w, int32_t loops,
                                    const void* params) {
        record("PlayEx", handle(s), c, flags, handle(w), loops, block(params, QMDX_PLAY_SIZE, QMDX_PLAY_NOTIFY_AT));
        return c;
    }
    static int32_t QMDX_CALL isChannelDone(QMDX_SESSION s, int32_t c) {
        record("IsChannelDone", handle(s), c);
        // With nothing queued a channel is done at once, so a waiting play ends after one
        // question. Queued zeros keep it waiting.
        if (current->doneAnswers.empty()) return 1;
        const int a = current->doneAnswers.front();
        current->doneAnswers.pop_front();
        return a;
    }
// The five channel calls share one signature and differ only in the recorded name. Their last
// argument is the flag for all channels, so "1 1" and "1 0" in a record are different requests.
#define FAKE_CHANNEL_CALL(fn, name)                                  \
    static int32_t QMDX_CALL fn(QMDX_SESSION s, int32_t c, int32_t all) { \
        record(name, handle(s), c, all);                             \
        return 0;                                                    \
    }
    FAKE_CHANNEL_CALL(pauseChannel, "PauseChannel")
    FAKE_CHANNEL_CALL(restartChannel, "RestartChannel")
    FAKE_CHANNEL_CALL(flushChannel, "FlushChannel")
    FAKE_CHANNEL_CALL(stopChannel, "StopChannel")
    FAKE_CHANNEL_CALL(closeChannel, "CloseChannel")
#undef FAKE_CHANNEL_CALL
    static int32_t QMDX_CALL freeWave(QMDX_SESSION s, QMDX_WAVE w) {
        record("FreeWave", handle(s), handle(w));
        return 0;
    }
    static int32_t QMDX_CALL closeSession(QMDX_SESSION s) {
        record("CloseSession", handle(s));
        return 0;
    }

    // The entries are matched by position, so their order must follow the members of
    // QmdxFunctions. Several have the same signature: swapping two of those would still compile
    // and record calls under the wrong names.
    static const QmdxFunctions& table() {
        static const QmdxFunctions t = {initEx,        activate,      openChannel,    configureChannel,
                                        setVolume,     openWave,      findChannel,    playEx,
                                        isChannelDone, pauseChannel,  restartChannel, flushChannel,
                                        stopChannel,   closeChannel,  freeWave,       closeSession};
        return t;
    }
};

FakeQmdx* FakeQmdx::current = nullptr;
// Lies outside 0x100 to 0x1ff, the range handle reads as waves, so a session and a wave cannot be
// mistaken for each other.
const QMDX_SESSION FakeQmdx::kSession = reinterpret_cast<QMDX_SESSION>(std::uintptr_t{0x5E55});

using Lines = std::vector<std::string>;

class QmdxDevice : public ::testing::Test {
protected:
    FakeQmdx fake;
    // Built before SetUp and destroyed after TearDown, both times with current null. A library
    // call from the device's constructor or destructor would therefore dereference null here.
    QmdxSoundDevice device{FakeQmdx::table()};

    void SetUp() override {
        FakeQmdx::current = &fake;
        // Replaces real sleeping, so waits take no time and land in the same record as the library
        // calls, which shows their order. It goes through current and captures nothing, so it can
        // be copied to other devices.
        device.waitMs = [](int ms) { FakeQmdx::current->calls.push_back("wait " + std::to_string(ms)); };
    }
    void TearDown() override { FakeQmdx::current = nullptr; }
    // A started device with the swarm loop (key 1, wave w1) and the explosion (key 5, wave w2)
    // loaded; the record starts empty.
    void ready() {
        // These checks rely on a fresh fake: the waves are named w1 and w2 only because these are
        // the first two opens.
        ASSERT_EQ(device.init(), 0);
        ASSERT_EQ(device.loadWave("sounds\\zibbets.wav", 1), 1);
        ASSERT_EQ(device.loadWave("sounds\\explode.wav", 5), 5);
        fake.calls.clear();
    }
};

// The large number is 0x1ff0000 in decimal. The order is part of the check: channels are opened in
// one call, configured one by one from 0 to 7, and only then given the volume.
TEST_F(QmdxDevice, InitStartsASessionOfEightChannelsAtTheMasterVolume) {
    EXPECT_EQ(device.init(), 0);
    EXPECT_EQ(fake.calls, (Lines{"InitEx {64 8}", "Activate s 1", "OpenChannel s 0 1",
                                 "ConfigureChannel s 0 33488896 0 0", "ConfigureChannel s 1 33488896 0 0",
                                 "ConfigureChannel s 2 33488896 0 0", "ConfigureChannel s 3 33488896 0 0",
                                 "ConfigureChannel s 4 33488896 0 0", "ConfigureChannel s 5 33488896 0 0",
                                 "ConfigureChannel s 6 33488896 0 0", "ConfigureChannel s 7 33488896 0 0",
                                 "SetVolume s 0 1 25000"}));
    EXPECT_EQ(device.session, FakeQmdx::kSession);
}

// Without a session (the library would not start) the device is silent and calls nothing more.
TEST_F(QmdxDevice, WithoutASessionNothingIsCalled) {
    // Must be set before init, the only moment the fake looks at it.
    fake.failInit = true;
    EXPECT_EQ(device.init(), 1);
    // Drops the InitEx line of the failed start, so the empty record below speaks only for the
    // operations that follow.
    fake.calls.clear();
    EXPECT_EQ(device.loadWave("sounds\\Bgun.wav", 2), -1);
    EXPECT_EQ(device.play(2, 0, nullptr), -1);
    EXPECT_EQ(device.playAndWait(2, 0), -1);
    EXPECT_EQ(device.pause(-1), 0);
    EXPECT_EQ(device.resume(2), 0);
    EXPECT_EQ(device.stop(-1), 0);
    EXPECT_EQ(device.isPlaying(2), 0);
    EXPECT_EQ(device.shutdown(), 0);
    EXPECT_EQ(fake.calls, Lines{});
    EXPECT_TRUE(device.entries.empty());
}

// Each case runs on its own device with keys 1 and 5 loaded as w1 and w2, and is judged by both
// its results and its calls.
TEST_F(QmdxDevice, OperationsAndTheCallsTheyMake) {
    struct Case {
        const char* what;
        // Gets the fake too, so a case can queue answers before it acts. The results are built in
        // a braced list, which C++ evaluates from left to right, so the operations happen in the
        // order written.
        std::function<std::vector<int>(QmdxSoundDevice&, FakeQmdx&)> run;  // the results it reports
        std::vector<int> results;
        Lines calls;
    };
    const Case cases[] = {
        {"play of a key never loaded", [](QmdxSoundDevice& d, FakeQmdx&) { return std::vector<int>{d.play(2, 0, nullptr)}; },
         {-1}, {}},
        {"play: a free channel, then the wave with its loops and notify window",
         [](QmdxSoundDevice& d, FakeQmdx& f) {
             // The window handle 0x1A2B is 6699 in decimal, the second number of the expected play
             // block.
             f.channels = {3};
             return std::vector<int>{d.play(1, -1, reinterpret_cast<SoundWindow>(std::uintptr_t{0x1A2B}))};
         },
         {3}, {"FindChannel s 0 0", "PlayEx s 3 1 w1 -1 {40 6699}"}},
        {"no free channel: the library's negative value, nothing started",
         [](QmdxSoundDevice& d, FakeQmdx& f) {
             f.channels = {-4};
             return std::vector<int>{d.play(1, 0, nullptr), d.isPlaying(1)};
         },
         {-4, 0}, {"FindChannel s 0 0"}},
        {"two plays take two channels; stop flushes only the second",
         [](QmdxSoundDevice& d, FakeQmdx&) {
             // The key remembers the channel of its latest play, 1, so that is the one flushed.
             // Stopping forgets it: isPlaying then gives 0 and the second stop makes no call.
             return std::vector<int>{d.play(5, 0, nullptr), d.play(5, 0, nullptr), d.stop(5), d.isPlaying(5), d.stop(5)};
         },
         {0, 1, 0, 0, 0},
         {"FindChannel s 0 0", "PlayEx s 0 1 w2 0 {40 0}", "FindChannel s 0 0", "PlayEx s 1 1 w2 0 {40 0}",
          "FlushChannel s 1 0"}},
        {"stop before any play", [](QmdxSoundDevice& d, FakeQmdx&) { return std::vector<int>{d.stop(1)}; }, {0}, {}},
        {"pause and resume of a key never loaded",
         [](QmdxSoundDevice& d, FakeQmdx&) { return std::vector<int>{d.pause(2), d.resume(2)}; }, {0, 0}, {}},
        {"pause and resume of a loaded key that never played: its channel -1 as it is",
         [](QmdxSoundDevice& d, FakeQmdx&) { return std::vector<int>{d.pause(5), d.resume(5)}; }, {0, 0},
         {"PauseChannel s -1 0", "RestartChannel s -1 0"}},
        {"pause, resume and stop of every sound",
         [](QmdxSoundDevice& d, FakeQmdx&) { return std::vector<int>{d.pause(-1), d.resume(-1), d.stop(-1)}; },
         {0, 0, 0}, {"PauseChannel s 1 1", "RestartChannel s 1 1", "FlushChannel s 0 1"}},
        {"stop of every sound leaves the keys playing as far as the device knows",
         [](QmdxSoundDevice& d, FakeQmdx&) {
             d.play(1, -1, nullptr);
             d.stop(-1);
             // Answered from what the device remembers: the expected calls hold no IsChannelDone.
             return std::vector<int>{d.isPlaying(1), d.isPlaying(5)};
         },
         {1, 0}, {"FindChannel s 0 0", "PlayEx s 0 1 w1 -1 {40 0}", "FlushChannel s 0 1"}},
        {"pause of a played key: its channel",
         [](QmdxSoundDevice& d, FakeQmdx& f) {
             // A channel other than the default 0 shows that pause and resume use the one the play
             // was given.
             f.channels = {6};
             d.play(1, -1, nullptr);
             return std::vector<int>{d.pause(1), d.resume(1)};
         },
         {0, 0}, {"FindChannel s 0 0", "PlayEx s 6 1 w1 -1 {40 0}", "PauseChannel s 6 0", "RestartChannel s 6 0"}},
        {"play and wait: done is asked every 100 ms until it is",
         [](QmdxSoundDevice& d, FakeQmdx& f) {
             // Three questions with two waits between them: no wait comes before the first
             // question or after the last.
             f.doneAnswers = {0, 0, 1};
             return std::vector<int>{d.playAndWait(5, 0)};
         },
         {0},
         {"FindChannel s 0 0", "PlayEx s 0 1 w2 0 {40 0}", "IsChannelDone s 0", "wait 100", "IsChannelDone s 0",
          "wait 100", "IsChannelDone s 0"}},
        {"shutdown stops and closes every channel, frees every wave and ends the session; twice is once",
         [](QmdxSoundDevice& d, FakeQmdx&) {
             // Channels are stopped and closed before the waves they may be playing are freed, and
             // the session goes last because the other calls need it. Afterwards loading and
             // playing fail without a library call.
             const int first = d.shutdown();
             return std::vector<int>{first, d.shutdown(), d.loadWave("sounds\\fail.wav", 3), d.play(1, 0, nullptr)};
         },
         {0, 0, -1, -1},
         {"StopChannel s 0 1", "CloseChannel s 0 1", "FreeWave s w1", "FreeWave s w2", "CloseSession s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning replaces the contents and keeps the address, so current stays valid while the
        // record, the queues and the numbering start again.
        fake = FakeQmdx();
        QmdxSoundDevice d(FakeQmdx::table());
        // The fixture's own device is never started in this test and only lends its recording
        // wait.
        d.waitMs = device.waitMs;
        d.init();
        d.loadWave("sounds\\zibbets.wav", 1);
        d.loadWave("sounds\\explode.wav", 5);
        fake.calls.clear();
        // This comparison also runs the case, so it must come before the check of the calls it
        // fills.
        EXPECT_EQ(c.run(d, fake), c.results);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST_F(QmdxDevice, LoadingKeepsOnlyTheWavesThatOpened) {
    ASSERT_EQ(device.init(), 0);
    // Only this file is refused; it takes no wave number, so Bgun.wav is w1 and Bgun2.wav is w2.
    fake.unreadable = {"sounds\\fail.wav"};
    fake.calls.clear();
    EXPECT_EQ(device.loadWave("sounds\\Bgun.wav", 2), 2);
    EXPECT_EQ(device.loadWave("sounds\\fail.wav", 3), -1);
    EXPECT_EQ(device.loadWave("sounds\\Bgun2.wav", 2), 2);  // a key loaded twice
    EXPECT_EQ(fake.calls, (Lines{"OpenWave s sounds\\Bgun.wav 0 1", "OpenWave s sounds\\fail.wav 0 1",
                                 "OpenWave s sounds\\Bgun2.wav 0 1"}));
    // Loading key 2 again adds a second entry and replaces nothing, while the refused file adds
    // none.
    ASSERT_EQ(device.entries.size(), 2u);
    EXPECT_EQ(device.entries[1].name, KitString("sounds\\Bgun2.wav"));
    // An entry starts with channel -1, meaning it has not played.
    EXPECT_EQ(device.entries[1].channel, -1);
    fake.calls.clear();
    // Play takes the first entry of the key; the failed key plays nothing.
    EXPECT_EQ(device.play(3, 0, nullptr), -1);
    // The expected w1 tells the two entries of key 2 apart: w2 would mean the later one was taken.
    device.play(2, 0, nullptr);
    EXPECT_EQ(fake.calls, (Lines{"FindChannel s 0 0", "PlayEx s 0 1 w1 0 {40 0}"}));
}

// The volume from the sound's position: its distance ahead (y) less 200 units, full up to there and
// 100 from 800 units on; no volume call at all for a sound at the origin.
TEST_F(QmdxDevice, VolumeFromTheSoundsDistance) {
    struct Case {
        float distance;
        const char* volumeCall;  // null: none
    };
    // Between the limits the volume falls in a straight line, about 81.9 per unit: from 49209 at
    // 200.5 to 41058 at 300 is 8151 over 99.5 units. Another 500 units take it down to about 100
    // at 800.
    const Case cases[] = {
        {150.0f, "SetVolume s 0 48 32767"}, {200.0f, "SetVolume s 0 48 32767"},
        {200.5f, "SetVolume s 0 48 49209"},  // just past 200 the formula gives more than full
        {300.0f, "SetVolume s 0 48 41058"}, {800.0f, "SetVolume s 0 48 100"},
        {900.0f, "SetVolume s 0 48 100"},   {-40.0f, "SetVolume s 0 48 32767"},
        {0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "distance " << c.distance);
        fake = FakeQmdx();
        QmdxSoundDevice d(FakeQmdx::table());
        d.init();
        d.loadWave("sounds\\explode.wav", 5);
        fake.calls.clear();
        // Setting the distance makes no library call of its own; the value is stored and used by
        // the next play.
        EXPECT_EQ(d.setDistance(5, c.distance), 1);
        d.play(5, 0, nullptr);
        // The volume call belongs between finding the channel and starting the wave: the channel
        // must be known first, and the sound should not begin at the channel's previous volume.
        Lines expected = {"FindChannel s 0 0"};
        if (c.volumeCall) expected.push_back(c.volumeCall);
        expected.push_back("PlayEx s 0 1 w1 0 {40 0}");
        EXPECT_EQ(fake.calls, expected);
    }
    // The fixture's device has loaded nothing yet at this point, so the key is unknown and the
    // result is 0.
    EXPECT_EQ(device.setDistance(5, 100.0f), 0);  // no such key
    // A position: y is the point's -z.
    ready();
    // The axes are swapped on the way in: x stays 7, y becomes 300 from -(-300), and z takes the
    // point's y, 3.
    EXPECT_EQ(device.setPosition(1, Point(7.0f, 3.0f, -300.0f)), 1);
    EXPECT_EQ(device.entries[0].x, 7.0f);
    EXPECT_EQ(device.entries[0].y, 300.0f);
    EXPECT_EQ(device.entries[0].z, 3.0f);
    EXPECT_EQ(device.setPosition(9, Point()), 0);
    // The same 41058 as for distance 300 alone, so the sideways 7 and the height 3 do not count.
    EXPECT_EQ(volumeForPosition(7.0f, 300.0f, 3.0f), 41058);
    // Only x differs from zero, which is enough for the sound not to count as at the origin; with
    // y at 0 it gets full volume.
    EXPECT_EQ(volumeForPosition(1.0f, 0.0f, 0.0f), 32767);
    // A distance of no number, or an endless one (a damaged world's explosion), sounds as far as
    // any; an endless nearness as near.
    EXPECT_EQ(volumeForPosition(0.0f, std::nanf(""), 0.0f), 100);
    // Converting an infinite or NaN float to an integer is undefined in C++, so the limits have to
    // be applied before the conversion.
    EXPECT_EQ(volumeForPosition(0.0f, HUGE_VALF, 0.0f), 100);
    EXPECT_EQ(volumeForPosition(0.0f, -HUGE_VALF, 0.0f), QMDX_VOLUME_MAX);
}

}  // namespace
