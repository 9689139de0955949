// Saves and restores a generated graph of about 100,000 stored objects in both encodings and
// reports objects per second, megabytes per second and the allocations of one save or restore. The same
// graph is also saved and restored with Boost.Serialization's binary archives (object tracking on,
// pointers through the archive), in memory and through a file, and the run ends with a table of
// our times as a ratio of Boost's: the stream encoding against Boost in memory, the file encoding
// against Boost through a file. Freeing a restored graph is left out of the timing on both sides.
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
#include <set>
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
// list). Every tenth node has a controller, and every leaf points back at its parent. Node is
// TestNode, or the same node for Boost.
template <class Node>
std::unique_ptr<Node> makeGraph() {
    auto root = std::make_unique<Node>("root", 1.0f);
    for (int b = 0; b < kBranches; ++b) {
        Node* branch = root->add(new Node("branch", static_cast<float>(b)));
        if (b % 10 == 0) branch->controller = new Node("controller", 0.5f);
        for (int l = 0; l < kLeaves; ++l) branch->add(new Node("leaf node", static_cast<float>(l)));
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
    static std::unique_ptr<TestNode> g = [] {
        registerTestClasses();
        return makeGraph<TestNode>();
    }();
    return *g;
}

std::string streamBytes() {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    graph().saveObject(s);
    return buf.str();
}

std::string tempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Runs once() per iteration and reports rates and the allocations of one run. once() saves or
// restores and returns what is to be freed, which goes outside the timing (freeing a restored
// graph is not the restore's work).
template <class Once>
void measure(benchmark::State& state, double bytesPerIteration, Once once) {
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        std::shared_ptr<void> made = once(state);
        allocations = g_allocations - before;
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
    const double objects = countObjects(&graph());
    const auto n = static_cast<double>(state.iterations());
    state.counters["objects/s"] = benchmark::Counter(objects * n, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(bytesPerIteration * n / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes"] = bytesPerIteration;
    state.counters["allocs"] = static_cast<double>(allocations);
}

const std::string kGraphFile = tempPath("vantrel-bench-graph.tnt");

void SaveStream(benchmark::State& state) {
    measure(state, static_cast<double>(streamBytes().size()), [](benchmark::State&) {
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        BinaryOutStream s(&buf);
        graph().saveObject(s);
        return std::shared_ptr<void>();
    });
}

void RestoreStream(benchmark::State& state) {
    const std::string bytes = streamBytes();
    measure(state, static_cast<double>(bytes.size()), [&](benchmark::State& st) {
        MemoryStreamBuffer buf(bytes.data(), bytes.size());
        BinaryInStream s(&buf);
        auto root = std::make_shared<TestNode>();
        restoreObject(s, root.get());
        if (!s.good()) st.SkipWithError("restore failed");
        return std::shared_ptr<void>(root);
    });
}

void SaveFile(benchmark::State& state) {
    measure(state, static_cast<double>(graph().recordSize()), [](benchmark::State&) {
        BinaryFile f(kGraphFile.c_str(), "wb");
        graph().saveObject(f);
        f.flush();
        return std::shared_ptr<void>();
    });
    std::remove(kGraphFile.c_str());
}

void RestoreFile(benchmark::State& state) {
    {
        BinaryFile f(kGraphFile.c_str(), "wb");
        graph().saveObject(f);
    }
    measure(state, static_cast<double>(graph().recordSize()), [](benchmark::State& st) {
        BinaryFile f(kGraphFile.c_str(), "rb");
        auto root = std::make_shared<TestNode>();
        restoreObject(f, root.get());
        if (f.atEnd() || f.hasError()) st.SkipWithError("restore failed");
        return std::shared_ptr<void>(root);
    });
    std::remove(kGraphFile.c_str());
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
    static std::unique_ptr<BoostNode> root = makeGraph<BoostNode>();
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

const std::string kBoostFile = tempPath("vantrel-bench-boost.bin");

void BoostSaveMemory(benchmark::State& state) {
    measure(state, static_cast<double>(boostBytes().size()), [](benchmark::State&) {
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        std::ostream os(&buf);
        saveBoost(os);
        return std::shared_ptr<void>();
    });
}

void BoostRestoreMemory(benchmark::State& state) {
    const std::string bytes = boostBytes();
    measure(state, static_cast<double>(bytes.size()), [&](benchmark::State&) {
        MemoryStreamBuffer buf(bytes.data(), bytes.size());
        std::istream is(&buf);
        return std::shared_ptr<void>(restoreBoost(is));
    });
}

void BoostSaveFile(benchmark::State& state) {
    measure(state, static_cast<double>(boostBytes().size()), [](benchmark::State&) {
        std::ofstream os(kBoostFile, std::ios_base::binary | std::ios_base::trunc);
        saveBoost(os);
        os.flush();
        return std::shared_ptr<void>();
    });
    std::remove(kBoostFile.c_str());
}

void BoostRestoreFile(benchmark::State& state) {
    {
        std::ofstream os(kBoostFile, std::ios_base::binary | std::ios_base::trunc);
        saveBoost(os);
    }
    measure(state, static_cast<double>(boostBytes().size()), [](benchmark::State&) {
        std::ifstream is(kBoostFile, std::ios_base::binary);
        return std::shared_ptr<void>(restoreBoost(is));
    });
    std::remove(kBoostFile.c_str());
}

// ---- Ratios ----------------------------------------------------------------------------------------

// Prints the usual console table and keeps each benchmark's CPU time (steadier than the wall clock
// on a busy machine): the median of the repetitions, or the single run's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = r.run_name.function_name;
            if (median || !medians_.count(name)) {
                times_[name] = r.GetAdjustedCPUTime();
                auto a = r.counters.find("allocs");
                if (a != r.counters.end()) allocations_[name] = a->second.value;
            }
            if (median) medians_.insert(name);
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
            auto a = times_.find(p.ours);
            auto b = times_.find(p.boost);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            if (!header) {
                std::printf("\nCPU time as a ratio of Boost.Serialization's (binary archive, object tracking; medians):\n");
                header = true;
            }
            std::printf("  %-48s %5.2f x  (%.2f ms / %.2f ms)\n", p.label, a->second / b->second, a->second, b->second);
        }
        if (!header) return;
        std::printf("Allocations of one run (ours / Boost's):\n");
        for (const Pair& p : pairs) {
            auto a = allocations_.find(p.ours);
            auto b = allocations_.find(p.boost);
            if (a != allocations_.end() && b != allocations_.end())
                std::printf("  %-48s %.0f / %.0f\n", p.label, a->second, b->second);
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> allocations_;
    std::set<std::string> medians_;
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
    // Unless told otherwise: five repetitions in random order, so that a busy machine disturbs
    // ours and Boost's alike, and only their summaries on the console.
    std::vector<char*> args{argv[0]};
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char summaries[] = "--benchmark_display_aggregates_only=true";
    args.insert(args.end(), {repetitions, interleave, summaries});
    args.insert(args.end(), argv + 1, argv + argc);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
