#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace resgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kRate = 22050;
constexpr double kNyquist = kRate / 2.0;

// A seeded generator: the same noise on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1].
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t state_;
};

// A one-pole low-pass filter with its cut-off set per sample.
class LowPass {
public:
    double step(double x, double cutoffHz) {
        const double a = 1.0 - std::exp(-2.0 * kPi * std::min(cutoffHz, kNyquist) / kRate);
        y_ += a * (x - y_);
        return y_;
    }

private:
    double y_ = 0.0;
};

// A band-limited sawtooth from its phase in cycles: the harmonics below the Nyquist frequency.
double saw(double phase, double frequency) {
    const int harmonics = std::max(1, static_cast<int>(kNyquist * 0.9 / std::max(frequency, 1.0)));
    double s = 0.0;
    for (int h = 1; h <= harmonics; ++h) s += std::sin(2.0 * kPi * h * phase) / h;
    return s * (2.0 / kPi);
}

// Attack, then an exponential fall with time constant `decay` (seconds).
double strike(double t, double attack, double decay) {
    if (t < 0.0) return 0.0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Smooth ends: a short rise at the start and a fall over the last `fade` seconds.
double ends(double t, double length, double fade) {
    const double in = std::min(1.0, t / 0.004);
    const double out = std::min(1.0, std::max(0.0, (length - t) / fade));
    return in * out;
}

// The sound at kRate, mono 16-bit, scaled so its loudest sample has the given peak.
Sound render(double seconds, const std::function<double(double t, std::size_t i)>& signal, double peak) {
    Sound s;
    s.format.sampleRate = kRate;
    s.format.channels = 1;
    s.format.bitsPerSample = 16;
    const std::size_t n = static_cast<std::size_t>(std::lround(seconds * kRate));
    std::vector<double> v(n);
    double loudest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = signal(static_cast<double>(i) / kRate, i);
        loudest = std::max(loudest, std::fabs(v[i]));
    }
    const double gain = loudest > 0.0 ? peak / loudest : 0.0;
    s.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.samples[i] = static_cast<float>(v[i] * gain);
    return s;
}

// ---- the designs --------------------------------------------------------------------------------

// A swarm of buzzing wings, two seconds that repeat without a seam: every frequency (tone, vibrato,
// wing beat, fly-by) is a whole number of cycles in the loop, and the hiss under it is filtered
// round the loop so its filter state joins up too.
Sound swarm() {
    constexpr double loop = 2.0;  // seconds: 44100 samples
    const std::size_t n = static_cast<std::size_t>(loop * kRate);
    struct Wing {
        double tone;     // Hz, a multiple of 1/loop
        double vibrato;  // Hz
        double depth;    // share of the tone
        double beat;     // amplitude wobble, Hz
        double flyBy;    // slow swell, Hz
        double phase;    // of the swell, cycles
    };
    const Wing wings[] = {
        {118.5, 4.5, 0.035, 21.0, 0.5, 0.00}, {131.0, 5.5, 0.030, 24.5, 1.0, 0.31},
        {146.5, 6.0, 0.040, 19.5, 0.5, 0.62}, {163.0, 3.5, 0.025, 27.0, 1.5, 0.17},
        {177.5, 5.0, 0.030, 23.0, 1.0, 0.83}, {209.0, 6.5, 0.020, 30.5, 0.5, 0.45},
    };
    const int harmonics = 7;
    Noise noise(20240611u);
    std::vector<double> hiss(n);
    for (double& h : hiss) h = noise.next();
    // Two laps round the loop: the second starts from the state the first ended with.
    std::vector<double> bed(n);
    LowPass lp1, lp2;
    for (int lap = 0; lap < 2; ++lap)
        for (std::size_t i = 0; i < n; ++i) bed[i] = lp2.step(lp1.step(hiss[i], 900.0), 900.0);

    return render(
        loop,
        [&](double t, std::size_t i) {
            double s = 0.0;
            for (const Wing& w : wings) {
                // Phase in cycles of a tone whose frequency swings by depth at the vibrato rate.
                const double phase = w.tone * t + w.tone * w.depth * (1.0 - std::cos(2.0 * kPi * w.vibrato * t)) /
                                                      (2.0 * kPi * w.vibrato);
                double buzz = 0.0;
                for (int h = 1; h <= harmonics; ++h) buzz += std::sin(2.0 * kPi * h * phase + 0.7 * h) / (0.6 + h);
                const double beat = 0.75 + 0.25 * std::sin(2.0 * kPi * w.beat * t);
                const double swell = 0.55 + 0.45 * std::sin(2.0 * kPi * (w.flyBy * t + w.phase));
                s += buzz * beat * swell;
            }
            return s + 2.5 * bed[i];
        },
        0.6);
}

// A laser shot: a falling tone with a click at its start.
Sound gun() {
    constexpr double length = 0.32;
    Noise noise(7u);
    double phase = 0.0;
    LowPass click;
    return render(
        length,
        [&](double t, std::size_t) {
            const double f = 300.0 + 1700.0 * std::exp(-t / 0.06);
            phase += f / kRate;
            const double tone = std::sin(2.0 * kPi * phase) + 0.35 * std::sin(6.0 * kPi * phase);
            const double hit = click.step(noise.next(), 4000.0) * std::exp(-t / 0.012);
            return (tone * strike(t, 0.002, 0.08) + 1.5 * hit) * ends(t, length, 0.02);
        },
        0.8);
}

// A brass-like voice (a sawtooth through a filter that opens with the note) playing a phrase.
struct Note {
    double start, length, frequency;
};

double brass(double t, const Note& note, double vibratoDepth, double& phase, LowPass& filter) {
    const double local = t - note.start;
    const double swell = local < 0.04 ? local / 0.04 : std::exp(-(local - 0.04) / (note.length * 0.9));
    const double vibrato = 1.0 + vibratoDepth * std::sin(2.0 * kPi * 5.2 * local) * std::min(1.0, local / 0.25);
    const double f = note.frequency * vibrato;
    phase += f / kRate;
    const double cutoff = 300.0 + 2600.0 * swell;
    return filter.step(saw(phase, f), cutoff) * swell;
}

// A falling phrase of four notes, the last one held and wobbling: the level is lost.
Sound fail() {
    const Note notes[] = {{0.00, 0.28, 392.0}, {0.28, 0.28, 370.0}, {0.56, 0.28, 349.2}, {0.84, 0.86, 329.6}};
    constexpr double length = 1.72;
    double phase = 0.0;
    LowPass filter;
    return render(
        length,
        [&](double t, std::size_t) {
            const Note* current = &notes[0];
            for (const Note& n : notes)
                if (t >= n.start) current = &n;
            const bool last = current == &notes[3];
            return brass(t, *current, last ? 0.03 : 0.004, phase, filter) * ends(t, length, 0.08);
        },
        0.75);
}

// A rising fanfare with a sparkle over its last chord: the level is won.
Sound winner() {
    const Note notes[] = {{0.00, 0.12, 523.3}, {0.12, 0.12, 659.3}, {0.24, 0.12, 784.0}, {0.36, 0.80, 1046.5}};
    constexpr double length = 1.2;
    double phases[4] = {};
    LowPass filters[4];
    double chord[2] = {};
    return render(
        length,
        [&](double t, std::size_t) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) {
                const Note& n = notes[k];
                if (t < n.start) continue;
                // Every note rings on under the next ones, softer.
                s += brass(t, n, k == 3 ? 0.01 : 0.0, phases[k], filters[k]) * (k == 3 ? 1.0 : 0.55);
            }
            if (t >= notes[3].start) {
                const double local = t - notes[3].start;
                const double sparkleFrequencies[2] = {2093.0, 2637.0};
                for (int k = 0; k < 2; ++k) {
                    chord[k] += sparkleFrequencies[k] / kRate;
                    const double wobble = 0.5 + 0.5 * std::sin(2.0 * kPi * (9.0 + 3.0 * k) * local);
                    s += 0.12 * std::sin(2.0 * kPi * chord[k]) * wobble * strike(local, 0.01, 0.35);
                }
            }
            return s * ends(t, length, 0.1);
        },
        0.8);
}

// A blast: noise whose filter closes as it dies away, a low thump falling in pitch, and a crackle of
// sparks in its first half second.
Sound explosion() {
    constexpr double length = 1.5;
    Noise noise(1999u);
    Noise sparks(4242u);
    LowPass body, body2, crackle;
    double thumpPhase = 0.0;
    return render(
        length,
        [&](double t, std::size_t) {
            const double cutoff = 150.0 + 3200.0 * std::exp(-t / 0.18);
            const double rumble = body2.step(body.step(noise.next(), cutoff), cutoff) * strike(t, 0.004, 0.45);
            const double f = 35.0 + 40.0 * std::exp(-t / 0.15);
            thumpPhase += f / kRate;
            const double thump = std::sin(2.0 * kPi * thumpPhase) * strike(t, 0.003, 0.3);
            const double spark = sparks.next() > 0.985 ? sparks.next() : 0.0;
            const double crack = crackle.step(spark, 5000.0) * (t < 0.6 ? 1.0 - t / 0.6 : 0.0);
            return (4.0 * rumble + 0.8 * thump + 3.0 * crack) * ends(t, length, 0.15);
        },
        0.85);
}

// The launcher's two sounds, whose wave files have fixed sizes: 66,074 and 400 frames of 16-bit mono,
// 132,192 and 844 bytes with their headers.
constexpr std::size_t kStartFrames = 66074;  // about 3 s
constexpr std::size_t kClickFrames = 400;    // about 18 ms

// The launcher comes up: a whoosh of rising noise under a quick rising arpeggio that settles on a
// held chord, fading out by the end.
Sound start() {
    constexpr double length = static_cast<double>(kStartFrames) / kRate;
    const Note arpeggio[] = {{0.00, 0.5, 196.0}, {0.12, 0.5, 261.6}, {0.24, 0.5, 329.6}, {0.36, 0.5, 392.0}};
    const Note chord[] = {{0.50, 2.5, 261.6}, {0.50, 2.5, 329.6}, {0.50, 2.5, 392.0}, {0.50, 2.5, 523.3}};
    double arpeggioPhases[4] = {}, chordPhases[4] = {};
    LowPass arpeggioFilters[4], chordFilters[4];
    Noise noise(3141u);
    LowPass air, air2;
    return render(
        length,
        [&](double t, std::size_t) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) {
                if (t >= arpeggio[k].start && t < 1.2)
                    s += 0.5 * brass(t, arpeggio[k], 0.0, arpeggioPhases[k], arpeggioFilters[k]) *
                         std::min(1.0, (1.2 - t) / 0.2);
                if (t >= chord[k].start) s += 0.45 * brass(t, chord[k], 0.006, chordPhases[k], chordFilters[k]);
            }
            // The whoosh: its filter opens over the first second, then closes as it dies away.
            const double cutoff = t < 1.0 ? 200.0 + 3800.0 * t : 200.0 + 3800.0 * std::exp(-(t - 1.0) / 0.4);
            const double whoosh =
                air2.step(air.step(noise.next(), cutoff), cutoff) * (t < 1.0 ? t : std::exp(-(t - 1.0) / 0.5));
            return (s + 2.0 * whoosh) * ends(t, length, 0.6);
        },
        0.7);
}

// A button: a short wooden tick, a high tone and a burst of noise that die within a few milliseconds.
Sound click() {
    constexpr double length = static_cast<double>(kClickFrames) / kRate;
    Noise noise(1111u);
    LowPass burst;
    return render(
        length,
        [&](double t, std::size_t) {
            const double tone = std::sin(2.0 * kPi * 1900.0 * t) * strike(t, 0.0005, 0.004);
            const double hit = burst.step(noise.next(), 3000.0) * strike(t, 0.0002, 0.0015);
            return (tone + 3.0 * hit) * ends(t, length, 0.004);
        },
        0.7);
}

const std::map<std::string, Sound (*)()>& designs() {
    static const std::map<std::string, Sound (*)()> table = {
        {"swarm", swarm},         {"gun", gun},     {"fail", fail},   {"winner", winner},
        {"explosion", explosion}, {"start", start}, {"click", click},
    };
    return table;
}

}  // namespace

std::vector<std::string> soundDesigns() {
    std::vector<std::string> names;
    for (const auto& d : designs()) names.push_back(d.first);
    return names;
}

bool makeSound(const std::string& design, Sound& out) {
    const auto it = designs().find(design);
    if (it == designs().end()) return false;
    out = it->second();
    return true;
}

}  // namespace resgen
