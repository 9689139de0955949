/*
 * Keeps a table of channels and adds the playing ones up into blocks of 16-bit output. A channel
 * is busy exactly while its wave pointer is set: play sets it, flush clears it, and findFree,
 * isDone and mix go by it. mix moves each position on and flushes a sound itself once its last
 * repeat is through.
 */
#include "QmdxMixer.h"

#include <algorithm>

namespace qmdx {
namespace {

std::int32_t clampVolume(std::int32_t v) { return v < 0 ? 0 : (v > kVolumeMax ? kVolumeMax : v); }

}  // namespace

Mixer::Mixer(int channels) : channels_(static_cast<std::size_t>(std::max(1, std::min(channels, 16)))) {}

void Mixer::open(int channel) {
    if (validChannel(channel)) channels_[channel].open = true;
}

void Mixer::close(int channel) {
    if (!validChannel(channel)) return;
    flush(channel);
    channels_[channel].open = false;
}

int Mixer::findFree(int first) const {
    for (int c = first < 0 ? 0 : first; c < channelCount(); ++c)
        if (channels_[c].open && !channels_[c].wave) return c;
    return -1;
}

// An empty wave has to be refused: mix would make no progress on it and, with endless loops, never
// return. On a busy channel the new wave replaces the old one, which gets no Ended entry.
bool Mixer::play(int channel, const Wave* wave, std::int32_t loops, std::uintptr_t notify) {
    if (!isOpen(channel) || !wave || wave->samples.empty()) return false;
    Channel& c = channels_[channel];
    c.wave = wave;
    c.position = 0;
    // mix tests for exactly kLoopEndless, so any negative count is turned into it.
    c.loopsLeft = loops < 0 ? kLoopEndless : loops;
    c.paused = false;
    c.notify = notify;
    return true;
}

void Mixer::pause(int channel) {
    if (validChannel(channel) && channels_[channel].wave) channels_[channel].paused = true;
}

void Mixer::restart(int channel) {
    if (validChannel(channel)) channels_[channel].paused = false;
}

// The volume and the open state stay, so the next sound on the channel inherits them.
void Mixer::flush(int channel) {
    if (!validChannel(channel)) return;
    Channel& c = channels_[channel];
    c.wave = nullptr;
    c.position = 0;
    c.paused = false;
    c.notify = 0;
}

bool Mixer::isDone(int channel) const { return !validChannel(channel) || !channels_[channel].wave; }

void Mixer::forget(const Wave* wave) {
    for (int c = 0; c < channelCount(); ++c)
        if (channels_[c].wave == wave) flush(c);
}

void Mixer::setMasterVolume(std::int32_t volume) { master_ = clampVolume(volume); }

void Mixer::setChannelVolume(int channel, std::int32_t volume) {
    if (validChannel(channel)) channels_[channel].volume = clampVolume(volume);
}

void Mixer::mix(std::int16_t* out, std::size_t count, std::vector<Ended>& ended) {
    sum_.assign(count, 0);
    for (int index = 0; index < channelCount(); ++index) {
        Channel& c = channels_[index];
        if (!c.wave || c.paused) continue;
        // Gain in 1/2^15 steps: channel volume times master volume.
        const std::int64_t gain = static_cast<std::int64_t>(c.volume) * master_ / kVolumeMax;
        const std::vector<std::int16_t>& s = c.wave->samples;
        std::size_t done = 0;
        while (done < count && c.wave) {
            // One pass runs to the end of the block or of the wave. With count 10, a 4-sample wave
            // and one repeat left, two passes add 8 samples, the sound ends and the last 2 get
            // nothing from it.
            const std::size_t n = std::min(count - done, s.size() - c.position);
            for (std::size_t i = 0; i < n; ++i)
                sum_[done + i] += static_cast<std::int32_t>(s[c.position + i] * gain / kVolumeMax);
            done += n;
            c.position += n;
            if (c.position < s.size()) continue;
            // The end of the wave: once more, or the sound is over.
            c.position = 0;
            if (c.loopsLeft == kLoopEndless) continue;
            if (c.loopsLeft > 0) {
                --c.loopsLeft;
                continue;
            }
            // Recorded before the flush, which clears the wave and notify read here; the cleared
            // wave then ends the loop.
            ended.push_back({index, c.wave, c.notify});
            flush(index);
        }
    }
    // Loud sums clip instead of wrapping: 30000 + 30000 comes out as 32767.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(std::max(-32768, std::min(32767, sum_[i])));
}

}  // namespace qmdx
