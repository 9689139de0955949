// RIFF PCM wave files (.wav): a "fmt " chunk and a "data" chunk of 8-bit unsigned or 16-bit signed
// samples, one or more channels interleaved, at any rate. Sounds are made as floating-point samples
// from -1 to 1 and quantised when written (rounded, clamped to the range).
#pragma once

#include <cstdint>
#include <vector>

namespace resgen {

struct PcmFormat {
    std::uint32_t sampleRate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 16;  // 8 or 16
};

struct Sound {
    PcmFormat format;
    std::vector<float> samples;  // interleaved frames, -1 to 1

    std::size_t frames() const { return format.channels ? samples.size() / format.channels : 0; }
};

// The bytes of the wave file: the 44-byte RIFF header with its "fmt " chunk, then the data chunk
// (padded with one zero byte when its size is odd, as RIFF chunks are). Empty for a format it does
// not write (bits other than 8 and 16, no channels, rate 0) or samples that are not whole frames.
std::vector<std::uint8_t> waveFile(const Sound& sound);

}  // namespace resgen
