// Restore time per MB as scene files grow: a good world, a damaged child list (plain records where
// nodes belong), a reference chain (each node listing the one before as its child) and a node whose
// keys are stored in decreasing time order, each of about 128 KB to 1 MB, in both encodings, read
// the way the programs read a world (loadWorld). The ms_per_MB counter stays flat where the restore
// is linear in the file's size; a file that is refused early costs less per MB as it grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "engine/scene/KVScene.h"
#include "persistence/Persistence.h"
#include "tests/support/HostileWorlds.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

using hostile::Bytes;
using hostile::Encoding;

enum Kind { Good, DamagedList, Chain, ReversedKeys };

// Files of about `bytes` bytes: element counts from the size one element takes.
Bytes make(Kind kind, Encoding e, std::size_t bytes) {
    auto scaled = [&](const std::function<Bytes(std::size_t)>& of, std::size_t sample) {
        const std::size_t base = of(0).size();
        const std::size_t each = std::max<std::size_t>((of(sample).size() - base) / sample, 1);
        return of(bytes > base ? (bytes - base) / each : 1);
    };
    switch (kind) {
        case Good:
            return hostile::goodWorld(e, bytes);
        case DamagedList:  // plain records: 5 bytes each in the stream, 2 in the file
            return scaled([e](std::size_t n) { return hostile::damagedChildList(e, 5 * n); }, 200);
        case Chain:
            return scaled([e](std::size_t n) { return hostile::referenceChain(e, n); }, 200);
        case ReversedKeys:
            return scaled([e](std::size_t n) { return hostile::reversedKeys(e, n); }, 200);
    }
    return {};
}

// The files, made once per run; the file encoding is read from disk, as the programs read it.
struct World {
    Bytes bytes;
    std::string path;
};

const World& world(Kind kind, Encoding e, std::size_t bytes) {
    static testsupport::ScratchFolder folder("restore-bench");
    static std::map<std::tuple<int, int, std::size_t>, World> made;
    const auto key = std::make_tuple(static_cast<int>(kind), static_cast<int>(e), bytes);
    auto it = made.find(key);
    if (it == made.end()) {
        World w{make(kind, e, bytes), {}};
        if (e == Encoding::File) {
            w.path = folder.file(std::to_string(kind) + "-" + std::to_string(bytes) + ".tnt");
            testsupport::writeWholeFile(w.path, w.bytes);
        }
        it = made.emplace(key, std::move(w)).first;
    }
    return it->second;
}

bool load(Encoding e, const World& w, KVScene& scene) {
    if (e == Encoding::Stream) {
        MemoryStreamBuffer buffer(w.bytes.data(), w.bytes.size());
        BinaryInStream stream(&buffer);
        return loadWorld(stream, scene);
    }
    BinaryFile file(w.path.c_str(), "rb");
    return loadWorld(file, scene);
}

void BM_Restore(benchmark::State& state, Kind kind, Encoding e) {
    hostile::registerClasses();
    const World& w = world(kind, e, static_cast<std::size_t>(state.range(0)) << 10);
    // Processor time, so that other work on the machine does not show in the figures.
    std::clock_t ticks = 0;
    bool loaded = false;
    for (auto _ : state) {
        KVScene scene;
        const std::clock_t start = std::clock();
        loaded = load(e, w, scene);
        ticks += std::clock() - start;
    }
    const double seconds = static_cast<double>(ticks) / CLOCKS_PER_SEC;
    const double megabytes = static_cast<double>(w.bytes.size()) / (1 << 20);
    state.counters["MB"] = megabytes;
    state.counters["ms_per_MB"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / megabytes;
    state.counters["loaded"] = loaded ? 1 : 0;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int kb : {128, 256, 512, 1024}) b->Arg(kb);
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK_CAPTURE(BM_Restore, good_stream, Good, Encoding::Stream)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, good_file, Good, Encoding::File)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, damaged_list_stream, DamagedList, Encoding::Stream)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, damaged_list_file, DamagedList, Encoding::File)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, reference_chain_stream, Chain, Encoding::Stream)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, reference_chain_file, Chain, Encoding::File)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, reversed_keys_stream, ReversedKeys, Encoding::Stream)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Restore, reversed_keys_file, ReversedKeys, Encoding::File)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
