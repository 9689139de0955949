// QmdxSoundDevice: the game's SoundDevice over the QMDX mixing library. It reaches the library
// through QmdxFunctions, a table of its entries: the program fills it from the library it links
// (linkedQmdx, Windows builds), tests fill it with recorders.
//
// Each loaded sound is an entry (file name, key, the channel of its last play, a position for its
// volume, the library's wave). Lookups go through the entries in loading order: play takes the
// first entry of the key that holds a wave, stop the first whose channel is set, isPlaying any
// whose channel is set, the rest the first of the key.
#pragma once

#include <cstdint>
#include <vector>

#include "game/SoundDevice.h"
#include "platform/qmdx/qmdx.h"

struct QmdxFunctions {
    QMDX_SESSION(QMDX_CALL* initEx)(const void* config);
    int32_t(QMDX_CALL* activate)(QMDX_SESSION, int32_t on);
    int32_t(QMDX_CALL* openChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* configureChannel)(QMDX_SESSION, int32_t channel, uint32_t format, int32_t, int32_t);
    int32_t(QMDX_CALL* setVolume)(QMDX_SESSION, int32_t channel, uint32_t flags, int32_t volume);
    QMDX_WAVE(QMDX_CALL* openWave)(QMDX_SESSION, const char* path, int32_t offset, int32_t flags);
    int32_t(QMDX_CALL* findChannel)(QMDX_SESSION, int32_t first, int32_t);
    int32_t(QMDX_CALL* playEx)(QMDX_SESSION, int32_t channel, int32_t flags, QMDX_WAVE, int32_t loops,
                               const void* params);
    int32_t(QMDX_CALL* isChannelDone)(QMDX_SESSION, int32_t channel);
    int32_t(QMDX_CALL* pauseChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* restartChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* flushChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* stopChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* closeChannel)(QMDX_SESSION, int32_t channel, int32_t all);
    int32_t(QMDX_CALL* freeWave)(QMDX_SESSION, QMDX_WAVE);
    int32_t(QMDX_CALL* closeSession)(QMDX_SESSION);
};

// The entries of the QMDX.dll the program is linked with (Windows builds only).
const QmdxFunctions& linkedQmdx();

struct SoundEntry {
    KitString name;  // the wave file given to loadWave
    std::int32_t key = -1;
    std::int32_t channel = -1;  // the channel of the last play; -1 never played or stopped by key
    float x = 0.0f;             // position, for the volume only
    float y = 0.0f;
    float z = 0.0f;
    QMDX_WAVE wave = nullptr;
};

// The channel volume for a sound at that position, from its y: full (32767) up to 200 units away,
// falling to 100 at 800 units and beyond; -1 when the position is all zero (the channel keeps the
// library's volume). Between 200 and about 201 units the value is above 32767 (the library clamps).
int volumeForPosition(float x, float y, float z);

class QmdxSoundDevice : public SoundDevice {
public:
    // What init asks of the library: 8 channels, their format, the master volume.
    static constexpr int kChannels = 8;
    static constexpr int kMasterVolume = 25000;
    static constexpr int kWaitMs = 100;  // between checks in playAndWait

    explicit QmdxSoundDevice(const QmdxFunctions& library);
    // Calls nothing in the library.
    ~QmdxSoundDevice() override = default;

    int init() override;
    int shutdown() override;
    int loadWave(const KitString& file, int key) override;
    int play(int key, int loops, SoundWindow notify) override;
    int playAndWait(int key, int loops) override;
    int stop(int key) override;
    int pause(int key) override;
    int resume(int key) override;
    int isPlaying(int key) override;
    // The position (p.x, -p.z, p.y).
    int setPosition(int key, const Point& p) override;
    // The position (0, d, 0): a sound d units ahead.
    int setDistance(int key, float d) override;

    QMDX_SESSION session = nullptr;
    std::vector<SoundEntry> entries;  // in the order of loading
    // Waits between the checks of playAndWait (the system's sleep unless a test sets it).
    void (*waitMs)(int ms);

private:
    using ChannelCall = int32_t(QMDX_CALL*)(QMDX_SESSION, int32_t channel, int32_t all);
    SoundEntry* firstWithKey(int key);
    // pause and resume: every channel for key -1, else the channel of the key's first entry.
    int holdOrGoOn(int key, ChannelCall call);
    const QmdxFunctions& qmdx_;
};
