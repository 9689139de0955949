// The cost of one flock update (pair weights, pair forces, every creature's steering step) for
// swarms of 10, 50, 200 and 1000 creatures; reports creatures and pairs per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "../scene/TriangleObjects.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlock.h"

namespace {

KVObject* creatureTemplate() { return scenetest::triangleOfRadius("zibbet", 1.0f); }

void BM_FlockUpdate(benchmark::State& state) {
    registerGameClasses();
    const auto n = static_cast<std::int32_t>(state.range(0));
    KVFlock flock("swarm");
    flock.setTemplate(creatureTemplate(), 1);
    flock.boidCount = n;
    flock.spacing = 3.0f;
    flock.speed = 4.0f;
    flock.separationThreshold = 0.8f;
    flock.minY = 1.0f;
    flock.maxY = 40.0f;
    flock.gameFlag = 0;
    flock.spawn(0.0f);
    flock.reset(0.0f);
    const Matrix identity;
    float t = 1.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        benchmark::DoNotOptimize(flock.update(t, identity));
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["creatures/s"] = benchmark::Counter(frames * n, benchmark::Counter::kIsRate);
    state.counters["pairs/s"] = benchmark::Counter(frames * n * (n - 1) / 2.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FlockUpdate)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
