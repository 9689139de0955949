// Saves and restores a generated graph of about 100,000 stored objects in both encodings and
// reports objects per second and megabytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "TestClasses.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

using namespace testclasses;

namespace {

constexpr int kBranches = 1000;
constexpr int kLeaves = 49;

// A root with 1,000 nodes of 49 leaves each; every node is two records (itself and its child
// list). Every tenth node has a controller, and every leaf points back at its parent.
std::unique_ptr<TestNode> makeGraph() {
    registerTestClasses();
    auto root = std::make_unique<TestNode>("root", 1.0f);
    for (int b = 0; b < kBranches; ++b) {
        auto* branch = root->add(new TestNode("branch", static_cast<float>(b)));
        if (b % 10 == 0) branch->controller = new TestNode("controller", 0.5f);
        for (int l = 0; l < kLeaves; ++l) branch->add(new TestNode("leaf node", static_cast<float>(l)));
    }
    return root;
}

// Records in the graph: two per node (node and child list), none for the nil references.
double countObjects(const TestNode* n) {
    double count = 2;
    if (n->controller) count += countObjects(n->controller);
    for (RWCollectable* c : n->children) count += countObjects(static_cast<TestNode*>(c));
    return count;
}

const TestNode& graph() {
    static std::unique_ptr<TestNode> g = makeGraph();
    return *g;
}

std::string streamBytes() {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    graph().saveObject(s);
    return buf.str();
}

std::string tempPath() {
    return (std::filesystem::temp_directory_path() / "vantrel-bench-graph.tnt").string();
}

void setRates(benchmark::State& state, double bytesPerIteration) {
    const double objects = countObjects(&graph());
    const auto n = static_cast<double>(state.iterations());
    state.counters["objects/s"] = benchmark::Counter(objects * n, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(bytesPerIteration * n / 1e6, benchmark::Counter::kIsRate);
    state.counters["objects"] = objects;
    state.counters["bytes"] = bytesPerIteration;
}

void SaveStream(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        BinaryOutStream s(&buf);
        graph().saveObject(s);
        bytes = buf.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    setRates(state, static_cast<double>(bytes));
}

void RestoreStream(benchmark::State& state) {
    const std::string bytes = streamBytes();
    for (auto _ : state) {
        MemoryStreamBuffer buf(bytes.data(), bytes.size());
        BinaryInStream s(&buf);
        TestNode root;
        restoreObject(s, &root);
        if (!s.good()) state.SkipWithError("restore failed");
        state.PauseTiming();  // freeing the graph is not the restore's work
        root.children.clearAndDestroy();
        state.ResumeTiming();
    }
    setRates(state, static_cast<double>(bytes.size()));
}

void SaveFile(benchmark::State& state) {
    const std::string path = tempPath();
    long bytes = 0;
    for (auto _ : state) {
        BinaryFile f(path.c_str(), "wb");
        graph().saveObject(f);
        f.flush();
        bytes = f.tell();
    }
    std::remove(path.c_str());
    setRates(state, static_cast<double>(bytes));
}

void RestoreFile(benchmark::State& state) {
    const std::string path = tempPath();
    {
        BinaryFile f(path.c_str(), "wb");
        graph().saveObject(f);
    }
    const double bytes = static_cast<double>(graph().recordSize());
    for (auto _ : state) {
        BinaryFile f(path.c_str(), "rb");
        TestNode root;
        restoreObject(f, &root);
        if (f.atEnd() || f.hasError()) state.SkipWithError("restore failed");
        state.PauseTiming();
        root.children.clearAndDestroy();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    setRates(state, bytes);
}

}  // namespace

BENCHMARK(SaveStream)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreStream)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
