/*
 * Plays wave files through a mixing library's function table, under keys the caller chooses. init
 * opens the session; until it succeeds, and again after shutdown, loading and playing answer -1,
 * while stop, pause and resume do nothing. loadWave appends an entry; play asks the library for a
 * channel, turns the entry's stored position into a volume and remembers the channel. stop, pause
 * and resume later reach the sound through that channel, while setPosition and setDistance only
 * store numbers for the next play.
 */
#include "game/QmdxSoundDevice.h"

#include <cstring>

#include "engine/anim/WholeNumbers.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

void systemWait(int ms) {
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(ms));
#else
    // nanosleep needs a nanosecond part below one billion, so 1250 ms is split into 1 s and
    // 250000000 ns.
    timespec t = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
#endif
}

void putU32(unsigned char* block, std::size_t at, std::uint32_t v) { std::memcpy(block + at, &v, 4); }

constexpr int kOneChannel = 0;
constexpr int kAllChannels = 1;

}  // namespace

// Only y sets the level; x and z matter just for the all-zero test. At y = 500, d is 300, and (600
// - 300) * 0.0025 = 0.75 of 32767, plus 100, truncates to 24675.
int volumeForPosition(float x, float y, float z) {
    if (x == 0.0f && y == 0.0f && z == 0.0f) return -1;
    const float d = y - 200.0f;
    if (d <= 0.0f) return QMDX_VOLUME_MAX;
    // A distance that is no number at all (a damaged world's explosion) sounds as far as any.
    if (!(d < 600.0f)) return 100;
    // The factor is the float nearest 1/400, the sum worked in double and truncated.
    return truncToInt<int>((600.0 - static_cast<double>(d)) * static_cast<double>(0.0025f) * QMDX_VOLUME_MAX + 100.0);
}

QmdxSoundDevice::QmdxSoundDevice(const QmdxFunctions& library) : waitMs(systemWait), qmdx_(library) {
    entries.reserve(10);
}

// The pointer holds only until loadWave makes the vector grow.
SoundEntry* QmdxSoundDevice::firstWithKey(int key) {
    for (SoundEntry& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

int QmdxSoundDevice::init() {
    unsigned char config[QMDX_CONFIG_SIZE] = {};
    putU32(config, 0, QMDX_CONFIG_SIZE);
    putU32(config, QMDX_CONFIG_CHANNELS_AT, kChannels);
    session = qmdx_.initEx(config);
    if (!session) return 1;
    qmdx_.activate(session, 1);
    qmdx_.openChannel(session, 0, kAllChannels);
    for (int channel = 0; channel < kChannels; ++channel)
        qmdx_.configureChannel(session, channel, QMDX_CHANNEL_FORMAT, 0, 0);
    qmdx_.setVolume(session, 0, QMDX_VOLUME_MASTER, kMasterVolume);
    return 0;
}

int QmdxSoundDevice::shutdown() {
    if (!session) return 0;
    qmdx_.stopChannel(session, 0, kAllChannels);
    qmdx_.closeChannel(session, 0, kAllChannels);
    // Waves are freed while the session they need is still open. The entries stay, with a null
    // wave that makes play pass over them even after a new init.
    for (SoundEntry& e : entries) {
        qmdx_.freeWave(session, e.wave);
        e.wave = nullptr;
    }
    qmdx_.closeSession(session);
    session = nullptr;
    return 0;
}

int QmdxSoundDevice::loadWave(const KitString& file, int key) {
    if (!session) return -1;
    SoundEntry entry;
    entry.name = file;
    entry.key = key;
    entry.wave = qmdx_.openWave(session, file.data(), 0, QMDX_WAVE_FILE);
    if (!entry.wave) return -1;
    entries.push_back(entry);
    return key;
}

int QmdxSoundDevice::play(int key, int loops, SoundWindow notify) {
    if (!session) return -1;
    SoundEntry* entry = nullptr;
    for (SoundEntry& e : entries) {
        if (e.key == key && e.wave) {
            entry = &e;
            break;
        }
    }
    if (!entry) return -1;
    const int channel = qmdx_.findChannel(session, 0, 0);
    // Returning before the assignment keeps the channel of an earlier play, so stop can still
    // reach it.
    if (channel < 0) return channel;
    entry->channel = channel;
    unsigned char params[QMDX_PLAY_SIZE] = {};
    putU32(params, 0, QMDX_PLAY_SIZE);
    // Window handles are 32-bit values on every Windows, in 64-bit programs too.
    putU32(params, QMDX_PLAY_NOTIFY_AT, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(notify)));
    const int volume = volumeForPosition(entry->x, entry->y, entry->z);
    if (volume >= 0) qmdx_.setVolume(session, channel, QMDX_VOLUME_LEFT | QMDX_VOLUME_RIGHT, volume);
    qmdx_.playEx(session, channel, QMDX_PLAY_NOW, entry->wave, loops, params);
    return channel;
}

int QmdxSoundDevice::playAndWait(int key, int loops) {
    const int channel = play(key, loops, nullptr);
    if (channel < 0) return channel;
    while (session && qmdx_.isChannelDone(session, channel) == 0) waitMs(kWaitMs);
    return channel;
}

int QmdxSoundDevice::stop(int key) {
    if (!session) return 0;
    if (key == kAllSounds) {
        // The entries keep their channels here, so isPlaying still answers 1 for them afterwards.
        qmdx_.flushChannel(session, 0, kAllChannels);
        return 0;
    }
    for (SoundEntry& e : entries) {
        if (e.key != key || e.channel == -1) continue;
        qmdx_.flushChannel(session, e.channel, kOneChannel);
        e.channel = -1;
        break;
    }
    return 0;
}

int QmdxSoundDevice::holdOrGoOn(int key, ChannelCall call) {
    if (!session) return 0;
    if (key == kAllSounds) {
        call(session, 1, kAllChannels);
    } else if (SoundEntry* e = firstWithKey(key)) {
        call(session, e->channel, kOneChannel);  // -1 when the key never played
    }
    return 0;
}

int QmdxSoundDevice::pause(int key) { return holdOrGoOn(key, qmdx_.pauseChannel); }

int QmdxSoundDevice::resume(int key) { return holdOrGoOn(key, qmdx_.restartChannel); }

// Answers from the stored channel without asking the library, so a sound that has run to its end
// still counts until it is stopped by key.
int QmdxSoundDevice::isPlaying(int key) {
    for (const SoundEntry& e : entries)
        if (e.key == key && e.channel != -1) return 1;
    return 0;
}

// For example, p = (10, 20, -500) is stored as (10, 500, 20), which gives the next play volume
// 24675.
int QmdxSoundDevice::setPosition(int key, const Point& p) {
    SoundEntry* e = firstWithKey(key);
    if (!e) return 0;
    e->x = p.x;
    e->y = -p.z;
    e->z = p.y;
    return 1;
}

// With d = 0 the position is all zero, and play then sets no volume.
int QmdxSoundDevice::setDistance(int key, float d) {
    SoundEntry* e = firstWithKey(key);
    if (!e) return 0;
    e->x = 0.0f;
    e->y = d;
    e->z = 0.0f;
    return 1;
}
