/*
 * Turns a wave file into mono samples at the mixer rate. readWaveFile loads the whole file and
 * hands the bytes from the offset on to decodeWave, which walks the chunks, checks the format and
 * then interpolates between frames that frameValue has folded to mono. The output wave is written
 * only after all checks have passed, so a rejected file leaves it as it was.
 */
#include "QmdxWave.h"

#include <cstdio>
#include <cstring>

namespace qmdx {
namespace {

std::uint32_t u32(const std::uint8_t* p) {
    // Built byte by byte, low byte first, so neither the alignment of p nor the byte order of the
    // machine matters.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// One source frame as a mono value in the 16-bit range.
int frameValue(const std::uint8_t* frame, const Format& f) {
    int sum = 0;
    for (int c = 0; c < f.channels; ++c) {
        // 8-bit samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
        if (f.bits == 8)
            sum += (static_cast<int>(frame[c]) - 128) * 256;
        else
            sum += static_cast<std::int16_t>(u16(frame + 2 * c));
    }
    // Stereo is averaged, so 1000 and -500 give 250 and the result stays in the 16-bit range.
    return sum / f.channels;
}

}  // namespace

bool decodeWave(const std::uint8_t* data, std::size_t size, Wave& out, std::string& error) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");
    // The RIFF size may lie; the chunks are read within the bytes there are.
    Format format;
    bool haveFormat = false;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    // at never exceeds size (it starts at 12 and moves only to a next below size), so the
    // subtraction cannot wrap.
    while (size - at >= 8) {
        const std::uint8_t* chunk = data + at;
        const std::uint64_t chunkSize = u32(chunk + 4);
        const std::size_t left = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach 16 bytes past the chunk header, so both the claimed size
            // and the bytes present must cover them.
            if (chunkSize < 16 || left < 16) return fail(error, "short format chunk");
            format.tag = u16(chunk + 8);
            format.channels = u16(chunk + 10);
            format.rate = u32(chunk + 12);
            format.blockAlign = u16(chunk + 20);
            format.bits = u16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = chunkSize < left ? static_cast<std::size_t>(chunkSize) : left;
            // A data chunk ahead of the format is remembered and the walk goes on until the format
            // turns up.
            if (haveFormat) break;
        }
        // Chunks are padded to an even size.
        const std::uint64_t next = static_cast<std::uint64_t>(at) + 8 + chunkSize + (chunkSize & 1);
        // next is 64 bits wide so that a huge chunk size cannot wrap and send the walk backwards.
        // A 5-byte chunk at 12 puts the next one at 26.
        if (next >= size) break;
        at = static_cast<std::size_t>(next);
    }
    if (!haveFormat) return fail(error, "no format chunk");
    if (!samples) return fail(error, "no data chunk");
    if (format.tag != 1) return fail(error, "not PCM");
    if (format.channels < 1 || format.channels > 2) return fail(error, "not mono or stereo");
    if (format.bits != 8 && format.bits != 16) return fail(error, "not 8 or 16 bits a sample");
    if (format.rate < 1000 || format.rate > 192000) return fail(error, "sample rate out of range");
    // Channels and bits are already checked, so this is 1 to 4 and safe to divide by.
    const std::size_t frameBytes = static_cast<std::size_t>(format.channels) * format.bits / 8;
    if (format.blockAlign != frameBytes) return fail(error, "block alignment does not match the format");
    const std::size_t frames = sampleBytes / frameBytes;
    if (frames == 0) return fail(error, "no samples");

    // Resampled by linear interpolation to the mixer rate.
    const std::uint64_t outCount = (static_cast<std::uint64_t>(frames) * kMixRate + format.rate - 1) / format.rate;
    // Tested before the allocation. outCount is rounded up, so even a single frame at a high rate
    // yields one sample.
    if (outCount > static_cast<std::uint64_t>(kMaxSeconds) * kMixRate)
        return fail(error, "longer than the mixer holds");
    out.samples.assign(static_cast<std::size_t>(outCount), 0);
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        // At 11025 Hz, i = 3 gives 33075: a is 1 and t is 0.5, halfway between frames 1 and 2. As
        // outCount is rounded up from the exact length, a stays below frames.
        const std::uint64_t scaled = static_cast<std::uint64_t>(i) * format.rate;  // in 1/kMixRate frames
        const std::size_t a = static_cast<std::size_t>(scaled / kMixRate);
        // The last frame has no successor and is held instead.
        const std::size_t b = a + 1 < frames ? a + 1 : a;
        const double t = static_cast<double>(scaled % kMixRate) / kMixRate;
        const double va = frameValue(samples + a * frameBytes, format);
        const double vb = frameValue(samples + b * frameBytes, format);
        out.samples[i] = static_cast<std::int16_t>(va + (vb - va) * t);
    }
    return true;
}

bool readWaveFile(const char* path, std::size_t offset, Wave& out, std::string& error) {
    if (!path || !*path) return fail(error, "no file name");
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return fail(error, "cannot open the file");
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[16384];
    bool tooLarge = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        // Checked before the bytes are added, so the buffer never grows past the limit; a file of
        // exactly kMaxFileBytes is accepted.
        if (bytes.size() + n > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) return fail(error, "file too large");
    if (readError) return fail(error, "cannot read the file");
    // An offset equal to the file size passes here, and decodeWave then rejects the zero bytes
    // left.
    if (offset > bytes.size()) return fail(error, "offset beyond the end of the file");
    return decodeWave(bytes.data() + offset, bytes.size() - offset, out, error);
}

}  // namespace qmdx
