// The mixer of a QMDX session: its channels (open or closed, the wave each plays, where it is, how
// many repeats are left, paused or not, its volume and its notify window) and the mixing of the
// playing channels into blocks of output samples. It knows no clock and no output device: the
// session asks it for as many samples as the output takes (or, with the silent sink, as much time
// as has passed), and it reports the sounds that ended in them so the session can post the notices.
// It is not locked; the session holds its lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QmdxWave.h"

namespace qmdx {

constexpr std::int32_t kVolumeMax = 32767;
constexpr std::int32_t kLoopEndless = -1;

// A sound that played to its end while mixing.
struct Ended {
    int channel;
    const Wave* wave;
    std::uintptr_t notify;  // the window to tell; 0 for none
};

class Mixer {
public:
    // A mixer of `channels` channels (1 to 16), all closed, at full master volume.
    explicit Mixer(int channels);

    int channelCount() const { return static_cast<int>(channels_.size()); }
    bool validChannel(int channel) const { return channel >= 0 && channel < channelCount(); }
    bool isOpen(int channel) const { return validChannel(channel) && channels_[channel].open; }

    void open(int channel);
    // Ends what the channel plays (no notice) and closes it.
    void close(int channel);
    // The lowest open channel from `first` on that holds no sound; -1 when none.
    int findFree(int first) const;
    // Starts the wave on an open channel; loops repeats after the first play (kLoopEndless: until
    // flushed). The wave must outlive its play (forget it before it goes). False for a closed
    // channel or an empty wave.
    bool play(int channel, const Wave* wave, std::int32_t loops, std::uintptr_t notify);
    void pause(int channel);
    void restart(int channel);
    // Ends the channel's sound without a notice.
    void flush(int channel);
    // True when the channel holds no sound (a paused sound is not done).
    bool isDone(int channel) const;
    bool isPaused(int channel) const { return validChannel(channel) && channels_[channel].paused; }
    // Flushes every channel that plays the wave.
    void forget(const Wave* wave);

    // Volumes are clamped to 0 ... kVolumeMax.
    void setMasterVolume(std::int32_t volume);
    void setChannelVolume(int channel, std::int32_t volume);
    std::int32_t masterVolume() const { return master_; }
    std::int32_t channelVolume(int channel) const { return validChannel(channel) ? channels_[channel].volume : 0; }

    // Mixes the next count samples into out (overwriting it); the sounds that end in them are
    // appended to ended, in the order they end within a channel, channels in order.
    void mix(std::int16_t* out, std::size_t count, std::vector<Ended>& ended);

private:
    struct Channel {
        bool open = false;
        const Wave* wave = nullptr;  // null: free
        std::size_t position = 0;
        std::int32_t loopsLeft = 0;
        bool paused = false;
        std::int32_t volume = kVolumeMax;
        std::uintptr_t notify = 0;
    };
    std::vector<Channel> channels_;
    std::int32_t master_ = kVolumeMax;
    std::vector<std::int32_t> sum_;
};

}  // namespace qmdx
