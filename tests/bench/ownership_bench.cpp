// What the ownership check (persistence/OwnedParts.h) costs beside the restore it follows: each
// shipped world read the way the programs read a scene file (loadWorld, its first part), and the
// check of the world it gave. The bench build leaves the check out of loadWorld, so the two are
// timed apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/game/GameClasses.h"
#include "engine/scene/KVScene.h"
#include "persistence/OwnedParts.h"
#include "persistence/Persistence.h"

namespace {

const char* const kWorlds[] = {"zibbet_demo.tnt", "mesa.tnt", "pineridge.tnt", "isles.tnt"};

std::string worldPath(int i) { return std::string(WORLDS_DIR) + "/" + kWorlds[i]; }

bool load(const std::string& path, KVScene& scene) {
    BinaryFile file(path.c_str(), "rb");
    return file.isValid() && loadWorld(file, scene);
}

void restore(benchmark::State& state) {
    registerGameClasses();
    const std::string path = worldPath(static_cast<int>(state.range(0)));
    state.SetLabel(kWorlds[state.range(0)]);
    for (auto _ : state) {
        KVScene scene;
        if (!load(path, scene)) state.SkipWithError("the world does not read");
    }
}

void check(benchmark::State& state) {
    registerGameClasses();
    const std::string path = worldPath(static_cast<int>(state.range(0)));
    state.SetLabel(kWorlds[state.range(0)]);
    KVScene scene;
    if (!load(path, scene)) {
        state.SkipWithError("the world does not read");
        return;
    }
    for (auto _ : state) {
        const auto faults = checkOwnedGraph(scene);
        benchmark::DoNotOptimize(faults.data());
        if (!faults.empty()) state.SkipWithError(faults.front().c_str());
    }
}

BENCHMARK(restore)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(check)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
