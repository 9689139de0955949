// Saves and restores a generated graph of about 100,000 stored objects in both encodings and
// reports objects per second, megabytes per second and the allocations of one save or restore. The same
// graph is also saved and restored with Boost.Serialization's binary archives (object tracking on,
// pointers through the archive), in memory and through a file, and the run ends with a table of
// our times as a ratio of Boost's: the stream encoding against Boost in memory, the file encoding
// against Boost through a file.
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "TestClasses.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

using namespace testclasses;

// ---- Allocation count ------------------------------------------------------------------------------
// Every allocation of the program goes through here; the benchmarks read the counter around one
// restore. (Single-threaded: the benchmarks run on the main thread.)
namespace {
std::size_t g_allocations = 0;
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // every form below pairs with malloc/free
#endif

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

std::string tempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void setRates(benchmark::State& state, double bytesPerIteration, std::size_t allocations) {
    const double objects = countObjects(&graph());
    const auto n = static_cast<double>(state.iterations());
    state.counters["objects/s"] = benchmark::Counter(objects * n, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(bytesPerIteration * n / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes"] = bytesPerIteration;
    state.counters["allocs"] = static_cast<double>(allocations);
}

void SaveStream(benchmark::State& state) {
    std::size_t bytes = 0, allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        BinaryOutStream s(&buf);
        graph().saveObject(s);
        allocations = g_allocations - before;
        bytes = static_cast<std::size_t>(buf.pubseekoff(0, std::ios_base::cur, std::ios_base::out));
    }
    setRates(state, static_cast<double>(bytes), allocations);
}

void RestoreStream(benchmark::State& state) {
    const std::string bytes = streamBytes();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        MemoryStreamBuffer buf(bytes.data(), bytes.size());
        BinaryInStream s(&buf);
        TestNode root;
        restoreObject(s, &root);
        allocations = g_allocations - before;
        if (!s.good()) state.SkipWithError("restore failed");
        state.PauseTiming();  // freeing the graph is not the restore's work
        root.children.clearAndDestroy();
        state.ResumeTiming();
    }
    setRates(state, static_cast<double>(bytes.size()), allocations);
}

void SaveFile(benchmark::State& state) {
    const std::string path = tempPath("vantrel-bench-graph.tnt");
    long bytes = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        BinaryFile f(path.c_str(), "wb");
        graph().saveObject(f);
        f.flush();
        allocations = g_allocations - before;
        bytes = f.tell();
    }
    std::remove(path.c_str());
    setRates(state, static_cast<double>(bytes), allocations);
}

void RestoreFile(benchmark::State& state) {
    const std::string path = tempPath("vantrel-bench-graph.tnt");
    {
        BinaryFile f(path.c_str(), "wb");
        graph().saveObject(f);
    }
    const double bytes = static_cast<double>(graph().recordSize());
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        BinaryFile f(path.c_str(), "rb");
        TestNode root;
        restoreObject(f, &root);
        allocations = g_allocations - before;
        if (f.atEnd() || f.hasError()) state.SkipWithError("restore failed");
        state.PauseTiming();
        root.children.clearAndDestroy();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    setRates(state, bytes, allocations);
}

// ---- The same graph with Boost.Serialization ----------------------------------------------------------

struct BoostNode {
    float weight = 0;
    std::string name;
    BoostNode* controller = nullptr;  // owned
    BoostNode* parent = nullptr;      // borrowed
    std::vector<BoostNode*> children;  // owned

    BoostNode() = default;
    BoostNode(const char* n, float w) : weight(w), name(n) {}
    BoostNode(const BoostNode&) = delete;
    BoostNode& operator=(const BoostNode&) = delete;
    ~BoostNode() { release(); }
    void release() {
        delete controller;
        controller = nullptr;
        for (BoostNode* c : children) delete c;
        children.clear();
    }
    BoostNode* add(BoostNode* c) {
        c->parent = this;
        children.push_back(c);
        return c;
    }

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        ar & weight & name & controller & parent & children;
    }
};

}  // namespace

BOOST_CLASS_TRACKING(BoostNode, boost::serialization::track_always)

namespace {

const BoostNode& boostGraph() {
    static std::unique_ptr<BoostNode> root = [] {
        auto r = std::make_unique<BoostNode>("root", 1.0f);
        for (int b = 0; b < kBranches; ++b) {
            BoostNode* branch = r->add(new BoostNode("branch", static_cast<float>(b)));
            if (b % 10 == 0) branch->controller = new BoostNode("controller", 0.5f);
            for (int l = 0; l < kLeaves; ++l) branch->add(new BoostNode("leaf node", static_cast<float>(l)));
        }
        return r;
    }();
    return *root;
}

void saveBoost(std::ostream& os) {
    boost::archive::binary_oarchive ar(os);
    const BoostNode* root = &boostGraph();
    ar << root;
}

BoostNode* restoreBoost(std::istream& is) {
    boost::archive::binary_iarchive ar(is);
    BoostNode* root = nullptr;
    ar >> root;
    return root;
}

std::string boostBytes() {
    std::ostringstream os(std::ios_base::binary);
    saveBoost(os);
    return os.str();
}

void BoostSaveMemory(benchmark::State& state) {
    std::size_t bytes = 0, allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        std::ostream os(&buf);
        saveBoost(os);
        allocations = g_allocations - before;
        bytes = static_cast<std::size_t>(buf.pubseekoff(0, std::ios_base::cur, std::ios_base::out));
    }
    setRates(state, static_cast<double>(bytes), allocations);
}

void BoostRestoreMemory(benchmark::State& state) {
    const std::string bytes = boostBytes();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        MemoryStreamBuffer buf(bytes.data(), bytes.size());
        std::istream is(&buf);
        std::unique_ptr<BoostNode> root(restoreBoost(is));
        allocations = g_allocations - before;
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    setRates(state, static_cast<double>(bytes.size()), allocations);
}

void BoostSaveFile(benchmark::State& state) {
    const std::string path = tempPath("vantrel-bench-boost.bin");
    std::size_t bytes = 0, allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        std::ofstream os(path, std::ios_base::binary | std::ios_base::trunc);
        saveBoost(os);
        os.flush();
        allocations = g_allocations - before;
        bytes = static_cast<std::size_t>(os.tellp());
    }
    std::remove(path.c_str());
    setRates(state, static_cast<double>(bytes), allocations);
}

void BoostRestoreFile(benchmark::State& state) {
    const std::string path = tempPath("vantrel-bench-boost.bin");
    {
        std::ofstream os(path, std::ios_base::binary | std::ios_base::trunc);
        saveBoost(os);
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        std::ifstream is(path, std::ios_base::binary);
        std::unique_ptr<BoostNode> root(restoreBoost(is));
        allocations = g_allocations - before;
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    setRates(state, bytes, allocations);
}

// ---- Ratios ----------------------------------------------------------------------------------------

// Prints the usual console table and keeps each benchmark's fastest real time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            const double t = r.GetAdjustedRealTime();
            auto it = best_.find(name);
            if (it == best_.end() || t < it->second) best_[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        struct Pair {
            const char* ours;
            const char* boost;
            const char* label;
        };
        const Pair pairs[] = {
            {"RestoreStream", "BoostRestoreMemory", "restore, stream encoding / Boost in memory"},
            {"RestoreFile", "BoostRestoreFile", "restore, file encoding / Boost through a file"},
            {"SaveStream", "BoostSaveMemory", "save, stream encoding / Boost in memory"},
            {"SaveFile", "BoostSaveFile", "save, file encoding / Boost through a file"},
        };
        bool header = false;
        for (const Pair& p : pairs) {
            auto a = best_.find(p.ours);
            auto b = best_.find(p.boost);
            if (a == best_.end() || b == best_.end() || b->second <= 0) continue;
            if (!header) {
                std::printf("\nTime as a ratio of Boost.Serialization (binary archive, object tracking; fastest runs):\n");
                header = true;
            }
            std::printf("  %-48s %5.2f x  (%.2f ms / %.2f ms)\n", p.label, a->second / b->second, a->second, b->second);
        }
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

BENCHMARK(SaveStream)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreStream)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostSaveMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostRestoreMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostRestoreFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
