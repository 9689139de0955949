// The cost of the flock's frames (pair weights, pair forces, every creature's steering step) for
// swarms of 10 to 4096 creatures. Every iteration starts from the same spawn (the flock's reset
// places the creatures from its seeded generator) and flies the same fixed number of frames, so
// each creature count measures one fixed workload. Prints nanoseconds per creature pair and frame,
// and the share of pairs that were neighbours in the last frame.
//   BM_FlockFrames       a neighbour range of 3 creature radii: the spawn spreads the creatures
//                        over a square that grows with their number, so few pairs are neighbours
//   BM_FlockFramesDense  a neighbour range as wide as the spawn: every pair is a neighbour and
//                        pushes or pulls
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "../scene/TriangleObjects.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBoidController.h"
#include "engine/game/KVFlock.h"

namespace {

constexpr int kFrames = 60;  // one second at 60 frames per second

KVObject* creatureTemplate() { return scenetest::triangleOfRadius("zibbet", 1.0f); }

void flyFrames(benchmark::State& state, float spacing) {
    registerGameClasses();
    const auto n = static_cast<std::int32_t>(state.range(0));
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
        flock.reset(0.0f);  // the same spawn for every iteration
        const auto start = std::chrono::steady_clock::now();
        for (int f = 1; f <= kFrames; ++f)
            benchmark::DoNotOptimize(flock.update(static_cast<float>(f) / 60.0f, identity));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    long long neighbours = 0;  // twice the neighbour pairs of the last frame
    for (std::size_t i = 0; i < flock.childCount(); ++i)
        if (auto* b = dynamic_cast<KVBoidController*>(flock.childAt(i)->controller)) neighbours += b->neighbourCount;
    char label[64];
    std::snprintf(label, sizeof label, "%.3f ns/pair, %.0f%% neighbours", pairsPerFrame > 0 ? 1e9 * seconds / (frames * pairsPerFrame) : 0.0,
                  pairsPerFrame > 0 ? 100.0 * static_cast<double>(neighbours) / 2.0 / pairsPerFrame : 0.0);
    state.SetLabel(label);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_FlockFrames(benchmark::State& state) { flyFrames(state, 3.0f); }
// The spawn square's diagonal is about 2 x 1.41 x N radii.
void BM_FlockFramesDense(benchmark::State& state) { flyFrames(state, 3.0f * static_cast<float>(state.range(0))); }

BENCHMARK(BM_FlockFrames)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Arg(2000)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlockFramesDense)->Arg(10)->Arg(200)->Arg(1000)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
