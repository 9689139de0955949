// QMDX.dll through its entries, as the game calls them: sessions and waves, free channels, loop
// counts, pause and restart, the MM_WOM_DONE notice (never before the sound has played out, and it
// arrives without a sound device: the silent sink keeps time), handles and blocks that are not
// the library's, and calls from other threads while a session closes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qmdx/qmdx.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"
#include "tools/resgen/WaveFile.h"

namespace {

constexpr UINT kDone = 0x3BD;  // MM_WOM_DONE

struct Notice {
    WPARAM channel;
    LPARAM wave;
    ULONGLONG at;
};
std::vector<Notice> notices;

LRESULT CALLBACK noticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDone) {
        notices.push_back({wParam, lParam, GetTickCount64()});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void pump(int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(5);
    } while (GetTickCount64() < end);
}

// Pumps until n notices have come or ms have passed.
void waitForNotices(std::size_t n, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (notices.size() < n && GetTickCount64() < end) pump(10);
}

class QmdxLibrary : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder{"qmdx"};
    HWND window = nullptr;
    QMDX_SESSION session = nullptr;

    void SetUp() override {
        notices.clear();
        WNDCLASSA c = {};
        c.lpfnWndProc = noticeProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "QmdxNotices";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "QmdxNotices", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
        ASSERT_NE(nullptr, window);
        unsigned char config[QMDX_CONFIG_SIZE] = {};
        config[0] = QMDX_CONFIG_SIZE;
        config[QMDX_CONFIG_CHANNELS_AT] = 8;
        session = QMDX_InitEx(config);
        ASSERT_NE(nullptr, session);
        ASSERT_EQ(0, QMDX_Activate(session, 1));
        ASSERT_EQ(0, QMDX_OpenChannel(session, 0, 1));
    }
    void TearDown() override {
        if (session) EXPECT_EQ(0, QMDX_CloseSession(session));
        if (window) DestroyWindow(window);
    }

    // A wave file of the given length in seconds (a quiet tone); its path.
    std::string writeWave(const std::string& name, double seconds) {
        resgen::Sound s;
        s.samples.resize(static_cast<std::size_t>(seconds * 22050));
        for (std::size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = (i / 25) % 2 ? 0.1f : -0.1f;
        const std::vector<std::uint8_t> bytes = resgen::waveFile(s);
        const std::string path = folder.file(name);
        EXPECT_TRUE(testsupport::writeWholeFile(path, bytes.data(), bytes.size()));
        return path;
    }
    // The same, loaded into the session.
    QMDX_WAVE load(const std::string& name, double seconds) {
        return QMDX_OpenWave(session, writeWave(name, seconds).c_str(), 0, QMDX_WAVE_FILE);
    }
    // The parameter block with the notify window.
    std::vector<unsigned char> params(HWND notify) const {
        std::vector<unsigned char> p(QMDX_PLAY_SIZE, 0);
        p[0] = QMDX_PLAY_SIZE;
        const auto h = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(notify));
        std::memcpy(&p[QMDX_PLAY_NOTIFY_AT], &h, 4);
        return p;
    }
    // The notices posted so far: `marker` is played once on `channel` with a notice, which the
    // library posts after every notice before it; once it has come it is taken out again.
    std::vector<Notice> noticesSoFar(int channel, QMDX_WAVE marker) {
        const std::vector<unsigned char> p = params(window);
        EXPECT_EQ(channel, QMDX_PlayEx(session, channel, QMDX_PLAY_NOW, marker, 0, p.data()));
        auto isMarker = [&](const Notice& n) {
            return n.channel == static_cast<WPARAM>(channel) && n.wave == reinterpret_cast<LPARAM>(marker);
        };
        const ULONGLONG end = GetTickCount64() + 5000;
        while (std::none_of(notices.begin(), notices.end(), isMarker) && GetTickCount64() < end) pump(10);
        const auto at = std::find_if(notices.begin(), notices.end(), isMarker);
        EXPECT_NE(at, notices.end()) << "the marker sound sent no notice";
        notices.erase(at, notices.end());
        return notices;
    }
};

// Played once, three times and endlessly: the notice comes when the last repeat has played out,
// never before, with the channel and the wave; an endless loop sends none.
TEST_F(QmdxLibrary, NoticesComeWhenTheLastRepeatHasPlayedOut) {
    QMDX_WAVE tenth = load("tenth.wav", 0.1);
    ASSERT_NE(nullptr, tenth);
    const std::vector<unsigned char> p = params(window);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, QMDX_PlayEx(session, 0, QMDX_PLAY_NOW, tenth, 0, p.data()));
    EXPECT_EQ(1, QMDX_PlayEx(session, 1, QMDX_PLAY_NOW, tenth, 2, p.data()));
    EXPECT_EQ(2, QMDX_PlayEx(session, 2, QMDX_PLAY_NOW, tenth, QMDX_LOOP_ENDLESS, p.data()));
    EXPECT_EQ(0, QMDX_IsChannelDone(session, 2));
    waitForNotices(2, 5000);
    // After the loop has played several repeats, a marker on the next channel is the next notice.
    ASSERT_EQ(2u, noticesSoFar(3, tenth).size());
    EXPECT_EQ(0u, notices[0].channel);
    EXPECT_EQ(reinterpret_cast<LPARAM>(tenth), notices[0].wave);
    EXPECT_GE(notices[0].at - start, 80u);  // the sink mixes in 10 ms ticks
    EXPECT_EQ(1u, notices[1].channel);
    EXPECT_GE(notices[1].at - start, 280u);
    EXPECT_EQ(1, QMDX_IsChannelDone(session, 0));
    EXPECT_EQ(1, QMDX_IsChannelDone(session, 1));
    EXPECT_EQ(0, QMDX_IsChannelDone(session, 2));
    // The free channels are the ended ones.
    EXPECT_EQ(0, QMDX_FindChannel(session, 0, 0));
    EXPECT_EQ(3, QMDX_FindChannel(session, 2, 0));
    // Flushed, the endless loop ends without a notice.
    EXPECT_EQ(0, QMDX_FlushChannel(session, 2, 0));
    EXPECT_EQ(1, QMDX_IsChannelDone(session, 2));
    EXPECT_EQ(2u, noticesSoFar(3, tenth).size());
}

// A paused sound holds its place (and its channel) for as long as it is paused; restarted, it plays
// the rest. Pause and restart of every channel do the same; a sound played without a window ends
// without a notice.
TEST_F(QmdxLibrary, PauseHoldsTheSoundUntilItIsRestarted) {
    QMDX_WAVE fifth = load("fifth.wav", 0.2);
    ASSERT_NE(nullptr, fifth);
    const std::vector<unsigned char> p = params(window);
    QMDX_PlayEx(session, 0, QMDX_PLAY_NOW, fifth, 0, p.data());
    QMDX_PlayEx(session, 1, QMDX_PLAY_NOW, fifth, 0, nullptr);
    pump(50);
    EXPECT_EQ(0, QMDX_PauseChannel(session, 0, 0));
    EXPECT_EQ(0, QMDX_PauseChannel(session, 1, 1));  // every channel
    // A marker as long as the paused sound, started after it: the paused one would have ended first.
    EXPECT_TRUE(noticesSoFar(3, fifth).empty()) << "a paused sound ended";
    EXPECT_EQ(0, QMDX_IsChannelDone(session, 0));
    EXPECT_EQ(2, QMDX_FindChannel(session, 0, 0));
    EXPECT_EQ(0, QMDX_RestartChannel(session, 1, 1));
    waitForNotices(1, 5000);
    ASSERT_EQ(1u, noticesSoFar(3, fifth).size());
    EXPECT_EQ(0u, notices[0].channel);
    EXPECT_EQ(1, QMDX_IsChannelDone(session, 1));
}

TEST_F(QmdxLibrary, WhatItRefuses) {
    QMDX_WAVE wave = load("short.wav", 0.05);
    ASSERT_NE(nullptr, wave);
    // Configuration blocks that are not one.
    unsigned char wrongSize[QMDX_CONFIG_SIZE] = {32};
    EXPECT_EQ(nullptr, QMDX_InitEx(wrongSize));
    EXPECT_EQ(nullptr, QMDX_InitEx(nullptr));
    unsigned char tooMany[QMDX_CONFIG_SIZE] = {QMDX_CONFIG_SIZE};
    tooMany[QMDX_CONFIG_CHANNELS_AT] = 17;
    EXPECT_EQ(nullptr, QMDX_InitEx(tooMany));
    // Handles that are not the library's.
    QMDX_SESSION bogus = reinterpret_cast<QMDX_SESSION>(std::uintptr_t{0x1234});
    EXPECT_EQ(QMDX_ERROR_SESSION, QMDX_Activate(bogus, 1));
    EXPECT_EQ(QMDX_ERROR_SESSION, QMDX_PlayEx(bogus, 0, QMDX_PLAY_NOW, wave, 0, nullptr));
    EXPECT_EQ(QMDX_ERROR_SESSION, QMDX_CloseSession(bogus));
    EXPECT_EQ(nullptr, QMDX_OpenWave(bogus, folder.file("short.wav").c_str(), 0, QMDX_WAVE_FILE));
    EXPECT_EQ(QMDX_ERROR_WAVE, QMDX_PlayEx(session, 0, QMDX_PLAY_NOW, reinterpret_cast<QMDX_WAVE>(session), 0, nullptr));
    // Files that are not waves, channels that are not there, blocks of the wrong size.
    EXPECT_EQ(nullptr, QMDX_OpenWave(session, folder.file("missing.wav").c_str(), 0, QMDX_WAVE_FILE));
    EXPECT_EQ(nullptr, QMDX_OpenWave(session, nullptr, 0, QMDX_WAVE_FILE));
    EXPECT_EQ(nullptr, QMDX_OpenWave(session, folder.file("short.wav").c_str(), 0, 0));
    EXPECT_EQ(nullptr, QMDX_OpenWave(session, folder.file("short.wav").c_str(), 3, QMDX_WAVE_FILE));
    EXPECT_EQ(QMDX_ERROR_CHANNEL, QMDX_PlayEx(session, 8, QMDX_PLAY_NOW, wave, 0, nullptr));
    EXPECT_EQ(QMDX_ERROR_CHANNEL, QMDX_PauseChannel(session, -1, 0));  // a sound that never played
    EXPECT_EQ(QMDX_ERROR_CHANNEL, QMDX_SetVolume(session, 9, QMDX_VOLUME_LEFT, 100));
    EXPECT_EQ(0, QMDX_SetVolume(session, 0, QMDX_VOLUME_LEFT | QMDX_VOLUME_RIGHT, 49250));  // clamped, taken
    std::vector<unsigned char> shortBlock(QMDX_PLAY_SIZE, 0);
    shortBlock[0] = 20;
    EXPECT_EQ(QMDX_ERROR_ARGUMENT, QMDX_PlayEx(session, 0, QMDX_PLAY_NOW, wave, 0, shortBlock.data()));
    // Closed channels are neither found nor played.
    EXPECT_EQ(0, QMDX_CloseChannel(session, 0, 1));
    EXPECT_EQ(QMDX_ERROR_NO_FREE, QMDX_FindChannel(session, 0, 0));
    EXPECT_EQ(QMDX_ERROR_CHANNEL, QMDX_PlayEx(session, 0, QMDX_PLAY_NOW, wave, 0, nullptr));
    // A freed wave is gone.
    EXPECT_EQ(0, QMDX_FreeWave(session, wave));
    EXPECT_EQ(QMDX_ERROR_WAVE, QMDX_FreeWave(session, wave));
}

// Calls on a session from other threads while it closes, round after round: each call runs on the
// whole session or finds it gone (QMDX_ERROR_SESSION), none waits for ever (the test's time limit),
// and a call made after the close has returned finds the session gone.
TEST_F(QmdxLibrary, CloseRacingCalls) {
    struct Racer {
        const char* entry;
        int32_t (*call)(QMDX_SESSION, QMDX_WAVE, const char* path);
    };
    static const Racer racers[] = {
        {"QMDX_FindChannel", [](QMDX_SESSION s, QMDX_WAVE, const char*) { return QMDX_FindChannel(s, 0, 0); }},
        {"QMDX_FindChannel", [](QMDX_SESSION s, QMDX_WAVE, const char*) { return QMDX_FindChannel(s, 4, 0); }},
        {"QMDX_PlayEx",
         [](QMDX_SESSION s, QMDX_WAVE w, const char*) { return QMDX_PlayEx(s, 1, QMDX_PLAY_NOW, w, 0, nullptr); }},
        {"QMDX_Activate", [](QMDX_SESSION s, QMDX_WAVE, const char*) { return QMDX_Activate(s, 1); }},
        {"QMDX_OpenWave",
         [](QMDX_SESSION s, QMDX_WAVE, const char* path) {
             return QMDX_OpenWave(s, path, 0, QMDX_WAVE_FILE) ? 0 : QMDX_ERROR_SESSION;
         }},
    };
    constexpr int kRounds = 100;
    constexpr int kRacers = static_cast<int>(sizeof racers / sizeof racers[0]);
    const std::string path = writeWave("racing.wav", 0.01);
    // Round r (from 1): the session opens (opened = r), every racer calls on it until it finds it
    // gone, the close comes once each has made a call (closed = r), and the next round waits for
    // every racer to finish, so that no call reaches a later session at the same address.
    QMDX_SESSION racing = nullptr;
    QMDX_WAVE wave = nullptr;
    std::atomic<int> opened{0}, closed{0}, calling{0}, finished{0};
    std::mutex wrongLock;
    std::string wrong;  // the first wrong result
    std::vector<std::thread> threads;
    for (const Racer& racer : racers)
        threads.emplace_back([&, racer] {
            for (int round = 1; round <= kRounds; ++round) {
                while (opened.load() < round) std::this_thread::yield();
                for (bool first = true;; first = false) {
                    const bool afterClose = closed.load() >= round;
                    const int32_t r = racer.call(racing, wave, path.c_str());
                    if (first) ++calling;
                    const bool live = r >= 0 || r == QMDX_ERROR_NO_FREE;
                    if (r != QMDX_ERROR_SESSION && (afterClose || !live)) {
                        std::lock_guard<std::mutex> guard(wrongLock);
                        if (wrong.empty())
                            wrong = std::string(racer.entry) + " gave " + std::to_string(r) + " in round " +
                                    std::to_string(round) + (afterClose ? ", after the close" : "");
                    }
                    if (r == QMDX_ERROR_SESSION || afterClose) break;
                }
                ++finished;
            }
        });
    unsigned char config[QMDX_CONFIG_SIZE] = {QMDX_CONFIG_SIZE};
    for (int round = 1; round <= kRounds; ++round) {
        racing = QMDX_InitEx(config);
        EXPECT_NE(nullptr, racing);
        QMDX_OpenChannel(racing, 0, 1);
        wave = QMDX_OpenWave(racing, path.c_str(), 0, QMDX_WAVE_FILE);
        opened = round;
        while (calling.load() < round * kRacers) std::this_thread::yield();
        EXPECT_EQ(0, QMDX_CloseSession(racing));
        closed = round;
        while (finished.load() < round * kRacers) std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ("", wrong);
}

}  // namespace
