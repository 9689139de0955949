// SoundDevice: the game's sound interface. Sounds are wave files loaded once under small integer
// keys; playing a key takes a mixer channel and starts the sound with a loop count (-1: endless)
// and, optionally, a window told when the sound ends. Key -1 means every sound for stop, pause and
// resume. A device without a working sound system does nothing and reports failure or 0.
#pragma once

#include "engine/anim/Point.h"
#include "kit/KitString.h"

// A window handle (HWND) for the end-of-sound notice; null for none.
using SoundWindow = void*;

class SoundDevice {
public:
    static constexpr int kAllSounds = -1;
    static constexpr int kLoopEndless = -1;

    virtual ~SoundDevice() = default;
    // 0 ready, 1 failure.
    virtual int init() = 0;
    // 0.
    virtual int shutdown() = 0;
    // The key, or -1 when the file cannot be loaded.
    virtual int loadWave(const KitString& file, int key) = 0;
    // The channel, or a negative value.
    virtual int play(int key, int loops, SoundWindow notify) = 0;
    // play without a notice, then waits until the channel is done; the channel or a negative value.
    virtual int playAndWait(int key, int loops) = 0;
    // 0.
    virtual int stop(int key) = 0;
    virtual int pause(int key) = 0;
    virtual int resume(int key) = 0;
    // 1 when the key was started and not stopped by key since, else 0.
    virtual int isPlaying(int key) = 0;
    // Where the sound is, for its volume: 1 when the key was found, else 0. The base does nothing.
    virtual int setPosition(int key, const Point& p) { return 0; }
    virtual int setDistance(int key, float d) { return 0; }
};
