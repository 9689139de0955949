// Wave files for the mixer: a RIFF PCM file (8-bit unsigned or 16-bit signed samples, one or two
// channels, any rate from 1000 to 192000 Hz) read and turned into the mixer's own form, mono 16-bit
// samples at the mixer rate. A file is untrusted: every size is checked against the bytes there are,
// and nothing beyond kMaxSeconds of sound is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qmdx {

constexpr int kMixRate = 22050;   // samples per second of the mixer and its output
constexpr int kMaxSeconds = 600;  // the longest sound a wave may hold
constexpr std::size_t kMaxFileBytes = 64u << 20;

struct Wave {
    std::vector<std::int16_t> samples;  // mono, kMixRate
};

// The wave in data[0 .. size); false with a reason when it is not a RIFF PCM wave this mixer
// plays or holds no samples. A data chunk that claims more bytes than there are is read up to the
// end of the data (rounded down to whole sample frames).
bool decodeWave(const std::uint8_t* data, std::size_t size, Wave& out, std::string& error);

// Reads the file and decodes the wave that starts at byte offset of it.
bool readWaveFile(const char* path, std::size_t offset, Wave& out, std::string& error);

}  // namespace qmdx
