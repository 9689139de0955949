// The cost of one flock update (pair weights, pair forces, every creature's steering step) for
// swarms of 10, 50, 200 and 1000 creatures; reports creatures and pairs per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/game/GameClasses.h"
#include "engine/game/KVFlock.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"

namespace {

KVObject* creatureTemplate() {
    KVObject* o = new KVObject("zibbet");
    KVMesh* m = new KVMesh;
    m->allocate(3, false);
    const float corners[9] = {-1, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) m->positions[i] = corners[i];
    o->mesh = m;
    o->vertexCount = 3;
    o->faces = new RWOrdered;
    KVFace* f = new KVFace;
    f->vertexA = 0, f->vertexB = 1, f->vertexC = 2;
    o->faces->insert(f);
    o->visibility.value = 1.0f;
    o->evaluateMesh(0.0f);
    return o;
}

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
