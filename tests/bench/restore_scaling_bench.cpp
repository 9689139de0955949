// Restore time per MB as scene files grow from 128 KB to 16 MB, in both encodings, read the way the
// programs read a world (loadWorld; the file encoding from disk):
//   good_world      a playable world, accepted;
//   damaged_list    the root's child list holds plain records where nodes belong: every record is
//                   made, then refused and freed;
//   repeated_child  the root's child list holds one node and then references to it: every
//                   reference is resolved, then the repeats are refused;
//   reversed_keys   a node whose keys are stored in decreasing time order.
// Where the restore is linear in the file's size and its tables stay cheap as they grow, ms_per_MB
// stays flat. read_% is the share of the file read before the load ended: a row that stops early
// measures nothing that grows. The table at the end puts each row's sizes side by side.
//
// The allocator keeps what it frees, large blocks included (they come from the heap, not from
// mappings of their own that go back to the system when freed), and each world is loaded once
// before it is timed, so that the figures are the loads' own work: how often the system hands out
// fresh pages (and what that costs, which differs from machine to machine by a factor of a
// hundred) depends on the allocator's trimming, not on the load.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/scene/KVScene.h"
#include "persistence/Persistence.h"
#include "tests/support/HostileWorlds.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

using hostile::Bytes;
using hostile::Encoding;

enum Kind { Good, DamagedList, RepeatedChild, ReversedKeys };
const char* const kKindNames[] = {"good_world", "damaged_list", "repeated_child", "reversed_keys"};
const int kSizesKb[] = {128, 1024, 4096, 16384};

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
        case RepeatedChild:
            return scaled([e](std::size_t n) { return hostile::repeatedChild(e, n); }, 200);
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

// Loads the world; `read` receives the bytes read before the load ended.
bool load(Encoding e, const World& w, KVScene& scene, std::size_t& read) {
    if (e == Encoding::Stream) {
        MemoryStreamBuffer buffer(w.bytes.data(), w.bytes.size());
        BinaryInStream stream(&buffer);
        const bool loaded = loadWorld(stream, scene);
        read = w.bytes.size() - buffer.available();
        return loaded;
    }
    BinaryFile file(w.path.c_str(), "rb");
    const bool loaded = loadWorld(file, scene);
    read = static_cast<std::size_t>(std::max(0L, file.tell()));
    return loaded;
}

void BM_Restore(benchmark::State& state, Kind kind, Encoding e) {
    hostile::registerClasses();
    const World& w = world(kind, e, static_cast<std::size_t>(state.range(0)) << 10);
    // Processor time of the load alone (freeing the scene is not the restore's work).
    std::clock_t ticks = 0;
    bool loaded = false;
    std::size_t read = 0;
    for (auto _ : state) {
        KVScene scene;
        const std::clock_t start = std::clock();
        loaded = load(e, w, scene, read);
        ticks += std::clock() - start;
    }
    const double seconds = static_cast<double>(ticks) / CLOCKS_PER_SEC;
    const double megabytes = static_cast<double>(w.bytes.size()) / (1 << 20);
    state.counters["MB"] = megabytes;
    state.counters["ms_per_MB"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / megabytes;
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["read_%"] = 100.0 * static_cast<double>(read) / static_cast<double>(w.bytes.size());
}

// The console table as usual, and the ms_per_MB of every row and size kept for the summary.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto c = r.counters.find("ms_per_MB");
            if (r.error_occurred || c == r.counters.end() || r.run_type != Run::RT_Iteration) continue;
            const std::string& name = r.run_name.function_name;  // BM_Restore/<row>
            rows_[name.substr(name.find('/') + 1)][r.run_name.args] = c->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nms per MB by file size, and the largest size's cost per MB as a ratio of the smallest's:\n  %-24s", "");
        for (int kb : kSizesKb) std::printf(" %9s", label(kb).c_str());
        std::printf("   %s\n", "ratio");
        for (const auto& [row, bySize] : rows_) {
            std::printf("  %-24s", row.c_str());
            double first = 0, last = 0;
            for (int kb : kSizesKb) {
                auto it = bySize.find(std::to_string(kb));
                if (it == bySize.end()) {
                    std::printf(" %9s", "-");
                    continue;
                }
                std::printf(" %9.1f", it->second);
                if (first == 0) first = it->second;
                last = it->second;
            }
            if (first > 0) std::printf("   %.2f x", last / first);
            std::printf("\n");
        }
    }

private:
    static std::string label(int kb) { return kb < 1024 ? std::to_string(kb) + " KB" : std::to_string(kb / 1024) + " MB"; }

    std::map<std::string, std::map<std::string, double>> rows_;  // row, then size (KB, as the run names it)
};

void sizes(benchmark::internal::Benchmark* b) {
    for (int kb : kSizesKb) b->Arg(kb);
    b->Unit(benchmark::kMillisecond)->MinTime(0.2)->MinWarmUpTime(0.01);
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_MAX, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (Kind kind : {Good, DamagedList, RepeatedChild, ReversedKeys})
        for (Encoding e : {Encoding::Stream, Encoding::File}) {
            const std::string row = std::string(kKindNames[kind]) + (e == Encoding::Stream ? "_stream" : "_file");
            benchmark::RegisterBenchmark(("BM_Restore/" + row).c_str(), [kind, e](benchmark::State& st) { BM_Restore(st, kind, e); })
                ->Apply(sizes);
        }
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
