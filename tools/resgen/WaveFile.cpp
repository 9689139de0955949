/*
 * Builds the wave file in memory: checks the format, writes a header whose sizes are worked out
 * beforehand, then quantises the samples.
 */
#include "WaveFile.h"

#include <cmath>

#include "LittleEndian.h"

namespace resgen {

std::vector<std::uint8_t> waveFile(const Sound& sound) {
    const PcmFormat& f = sound.format;
    if ((f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.channels == 0 || f.sampleRate == 0 ||
        sound.samples.size() % f.channels != 0)
        return {};
    const std::uint32_t bytesPerSample = f.bitsPerSample / 8;
    const std::uint32_t blockAlign = f.channels * bytesPerSample;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(sound.samples.size() * bytesPerSample);
    const std::uint32_t pad = dataBytes & 1;

    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes + pad);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field, pad included: 400 mono 16-bit frames give 4 + 24 + 808 =
    // 836, in a file of 844 bytes.
    put32(out, 4 + (8 + 16) + (8 + dataBytes + pad));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, f.channels);
    put32(out, f.sampleRate);
    put32(out, f.sampleRate * blockAlign);
    put16(out, blockAlign);
    put16(out, f.bitsPerSample);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    // Unlike the RIFF size, this leaves out the pad byte.
    put32(out, dataBytes);
    for (float s : sound.samples) {
        // NaN fails both comparisons and would reach lround, so it becomes silence first.
        const float v = std::isnan(s) ? 0.0f : (s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
        if (f.bitsPerSample == 8) {
            // Unsigned, with silence in the middle: -1 gives 0, 0 gives 128, 1 gives 255.
            const long q = std::lround(v * 127.5f + 127.5f);
            out.push_back(static_cast<std::uint8_t>(q));
        } else {
            // Symmetric scaling: -1 gives -32767, so -32768 never occurs.
            const long q = std::lround(v * 32767.0f);
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
        }
    }
    if (pad) out.push_back(0);
    return out;
}

}  // namespace resgen
