// The processor time of the flock's frames (pair weights, pair forces, every creature's steering
// step) for swarms of 10 to 4096 creatures. Every iteration starts from the same spawn (the flock's
// reset places the creatures from its seeded generator, outside the timing) and flies the same
// frames: 60 up to 200 creatures, fewer above so that an iteration does about the same pair work
// at every size. Prints nanoseconds of processor time per creature pair and frame, and the share
// of pairs that were neighbours in the last frame.
//   BM_FlockDense   a neighbour range wider than the spawn: every pair is a neighbour, and the
//                   force code runs for each;
//   BM_FlockSparse  a neighbour range of 3 creature radii: the spawn spreads the creatures over a
//                   square that grows with their number, so few pairs are neighbours (none from
//                   about 250 creatures on) and the frames are mostly the pair weights.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "../scene/TriangleObjects.h"
#include "ThreadTime.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBoidController.h"
#include "engine/game/KVFlock.h"

namespace {

constexpr int kFrames = 60;  // one second at 60 frames per second
constexpr int kFullFramesUpTo = 200;

KVObject* creatureTemplate() { return scenetest::triangleOfRadius("zibbet", 1.0f); }

void flyFrames(benchmark::State& state, float spacing) {
    registerGameClasses();
    const auto n = static_cast<std::int32_t>(state.range(0));
    const int frames = n <= kFullFramesUpTo ? kFrames
                                            : std::max(1, static_cast<int>(kFrames * (static_cast<double>(kFullFramesUpTo) / n) *
                                                                           (static_cast<double>(kFullFramesUpTo) / n)));
    KVFlock flock("swarm");
    flock.setTemplate(creatureTemplate(), 1);
    flock.boidCount = n;
    flock.spacing = spacing;
    flock.speed = 4.0f;
    flock.separationThreshold = 0.8f;
    flock.minY = 1.0f;
    flock.maxY = 40.0f;
    flock.gameFlag = 0;
    flock.spawn(0.0f);
    const Matrix identity;
    const double pairsPerFrame = static_cast<double>(n) * (n - 1) / 2.0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        flock.reset(0.0f);  // the same spawn for every iteration
        state.ResumeTiming();
        const double start = threadSeconds();
        for (int f = 1; f <= frames; ++f)
            benchmark::DoNotOptimize(flock.update(static_cast<float>(f) / 60.0f, identity));
        seconds += threadSeconds() - start;
    }
    const double flown = static_cast<double>(state.iterations()) * frames;
    long long neighbours = 0;  // twice the neighbour pairs of the last frame
    for (std::size_t i = 0; i < flock.childCount(); ++i)
        if (auto* b = dynamic_cast<KVBoidController*>(flock.childAt(i)->controller)) neighbours += b->neighbourCount;
    char label[80];
    std::snprintf(label, sizeof label, "%d frames, %.3f ns/pair, %.0f%% neighbours", frames,
                  pairsPerFrame > 0 ? 1e9 * seconds / (flown * pairsPerFrame) : 0.0,
                  pairsPerFrame > 0 ? 100.0 * static_cast<double>(neighbours) / 2.0 / pairsPerFrame : 0.0);
    state.SetLabel(label);
    state.counters["frames/s"] = flown / seconds;
}

// The spawn square's diagonal is about 4 x N radii; 5 x N reaches across it with room for the
// frames' flight.
void BM_FlockDense(benchmark::State& state) { flyFrames(state, 5.0f * static_cast<float>(state.range(0))); }
void BM_FlockSparse(benchmark::State& state) { flyFrames(state, 3.0f); }

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 50, 200, 1000, 2000, 4096}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FlockDense)->Apply(sizes);
BENCHMARK(BM_FlockSparse)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
