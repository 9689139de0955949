// Saves and restores one generated graph of about 100,000 stored objects with our persistence and
// with Boost.Serialization's binary archives (object tracking on, pointers through the archive),
// and prints our CPU time as a ratio of Boost's, one ratio per round of interleaved runs, as the
// median and range over the rounds. Each comparison gives both libraries the same kind of source:
//   stringbuf  both read and write a std::stringbuf;
//   memory     each library's fastest in-memory path: ours reads a MemoryStreamBuffer, Boost a
//              minimal streambuf over the same kind of array; both write such an array buffer;
//   file       ours a BinaryFile, Boost a std::filebuf.
// A restore is timed up to the restored graph; freeing the graph is timed apart (its own row).
// Before any figure is printed, every restore's graph is checked (node count, names, weights,
// parent and child links) and every save's bytes are compared with a reference save.
//   bench_persistence [--rounds N] [--min-time SECONDS] [benchmark flags...]
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "ThreadTime.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

using namespace testclasses;

// ---- Allocation count ------------------------------------------------------------------------------
// Every allocation of the program goes through here; the benchmarks read the counter around one
// save or restore. (Single-threaded: the benchmarks run on the main thread.)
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

// ---- The graph ------------------------------------------------------------------------------------

constexpr int kBranches = 1000;
constexpr int kLeaves = 49;
constexpr int kControllerEvery = 10;

// A root with 1,000 nodes of 49 leaves each; every tenth node has a controller, and every leaf
// points back at its parent. Node is TestNode, or the same node for Boost.
template <class Node>
std::unique_ptr<Node> makeGraph() {
    auto root = std::make_unique<Node>("root", 1.0f);
    for (int b = 0; b < kBranches; ++b) {
        Node* branch = root->add(new Node("branch", static_cast<float>(b)));
        if (b % kControllerEvery == 0) branch->controller = new Node("controller", 0.5f);
        for (int l = 0; l < kLeaves; ++l) branch->add(new Node("leaf node", static_cast<float>(l)));
    }
    return root;
}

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
    ~BoostNode() {
        delete controller;
        for (BoostNode* c : children) delete c;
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

// A node's view for the check below, whichever library made it.
struct NodeView {
    const char* name;
    float weight;
    const void* self;
    const void* parent;
    const void* controller;
    std::vector<const void*> children;
};

NodeView view(const TestNode& n) {
    NodeView v{n.name.data(), n.weight, &n, n.parent, n.controller, {}};
    for (RWCollectable* c : n.children) v.children.push_back(dynamic_cast<TestNode*>(c));
    return v;
}

NodeView view(const BoostNode& n) {
    return NodeView{n.name.c_str(), n.weight, &n, n.parent, n.controller, {n.children.begin(), n.children.end()}};
}

// The graph makeGraph builds, node for node: empty when it is, else what differs first.
template <class Node>
std::string checkGraph(const Node* root) {
    if (!root) return "no graph";
    std::size_t nodes = 0;
    std::string error;
    auto expect = [&](const Node& n, const void* parent, const char* name, float weight, std::size_t children) {
        ++nodes;
        const NodeView v = view(n);
        if (std::strcmp(v.name, name) != 0 || v.weight != weight || v.parent != parent || v.children.size() != children) {
            error = std::string("node ") + std::to_string(nodes) + " (\"" + v.name + "\") differs";
            return false;
        }
        return true;
    };
    if (!expect(*root, nullptr, "root", 1.0f, kBranches)) return error;
    const NodeView r = view(*root);
    for (int b = 0; b < kBranches; ++b) {
        const auto* branch = static_cast<const Node*>(r.children[b]);
        if (!branch || !expect(*branch, root, "branch", static_cast<float>(b), kLeaves)) return error.empty() ? "a null branch" : error;
        const NodeView bv = view(*branch);
        const bool hasController = b % kControllerEvery == 0;
        if ((bv.controller != nullptr) != hasController) return "branch " + std::to_string(b) + ": controller differs";
        if (hasController && !expect(*static_cast<const Node*>(bv.controller), nullptr, "controller", 0.5f, 0)) return error;
        for (int l = 0; l < kLeaves; ++l) {
            const auto* leaf = static_cast<const Node*>(bv.children[l]);
            if (!leaf || !expect(*leaf, branch, "leaf node", static_cast<float>(l), 0)) return error.empty() ? "a null leaf" : error;
        }
    }
    const std::size_t expected = 1 + kBranches + kBranches / kControllerEvery + kBranches * kLeaves;
    if (nodes != expected) return std::to_string(nodes) + " nodes instead of " + std::to_string(expected);
    return {};
}

const TestNode& ourGraph() {
    static std::unique_ptr<TestNode> g = [] {
        registerTestClasses();
        return makeGraph<TestNode>();
    }();
    return *g;
}

const BoostNode& boostGraph() {
    static std::unique_ptr<BoostNode> g = makeGraph<BoostNode>();
    return *g;
}

}  // namespace

BOOST_CLASS_TRACKING(BoostNode, boost::serialization::track_always)

namespace {

// ---- Sources and destinations ---------------------------------------------------------------------

// The minimal streambuf over an array in memory: the get area is the array, and a bulk get is one
// copy.
class ArrayReadBuffer : public std::streambuf {
public:
    ArrayReadBuffer(const char* data, std::size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        n = std::min<std::streamsize>(n, egptr() - gptr());
        std::memcpy(s, gptr(), static_cast<std::size_t>(n));
        gbump(static_cast<int>(n));
        return n;
    }
};

// The minimal streambuf that writes into an array of a fixed size; a bulk put is one copy.
class ArrayWriteBuffer : public std::streambuf {
public:
    explicit ArrayWriteBuffer(std::size_t size) : bytes_(size) { rewind(); }
    void rewind() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
    std::string written() const { return std::string(pbase(), pptr()); }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        n = std::min<std::streamsize>(n, epptr() - pptr());
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }

private:
    std::vector<char> bytes_;
};

std::string tempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios_base::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

const std::string kOurFile = tempPath("vantrel-bench-graph.tnt");
const std::string kOurSavedFile = tempPath("vantrel-bench-graph-saved.tnt");
const std::string kBoostFile = tempPath("vantrel-bench-boost.bin");
const std::string kBoostSavedFile = tempPath("vantrel-bench-boost-saved.bin");

// ---- The two libraries' saves and restores -----------------------------------------------------------

enum class Source { Stringbuf, Memory, File };

// What one save or restore leaves behind: the restored graph (freed apart from the timing), or
// the saved bytes.
struct Result {
    std::unique_ptr<TestNode> ours;
    std::unique_ptr<BoostNode> boost;
    bool ok = false;
};

struct Reference {
    std::string ourStream, ourFile, boost;  // the bytes each save must write
};
const Reference& reference() {
    static const Reference r = [] {
        Reference made;
        std::stringbuf ours(std::ios_base::out | std::ios_base::binary);
        BinaryOutStream s(&ours);
        ourGraph().saveObject(s);
        made.ourStream = ours.str();
        {
            BinaryFile f(kOurFile.c_str(), "wb");
            ourGraph().saveObject(f);
        }
        made.ourFile = readWholeFile(kOurFile);
        std::stringbuf theirs(std::ios_base::out | std::ios_base::binary);
        {
            boost::archive::binary_oarchive ar(theirs);
            const BoostNode* root = &boostGraph();
            ar << root;
        }
        made.boost = theirs.str();
        std::ofstream(kBoostFile, std::ios_base::binary) << made.boost;
        return made;
    }();
    return r;
}

// Restores read from `buffer`, the stringbuf and memory sources alike.
Result restoreOurs(std::streambuf& buffer) {
    Result r;
    r.ours = std::make_unique<TestNode>();
    BinaryInStream s(&buffer);
    restoreObject(s, r.ours.get());
    r.ok = s.good() != 0;
    return r;
}

Result restoreBoost(std::streambuf& buffer) {
    Result r;
    boost::archive::binary_iarchive ar(buffer);
    BoostNode* root = nullptr;
    ar >> root;
    r.boost.reset(root);
    r.ok = root != nullptr;
    return r;
}

// One library's restore from one source; `stringbuf` holds that library's bytes (rewound here).
Result restore(bool boost, Source source, std::stringbuf& stringbuf) {
    const Reference& ref = reference();
    switch (source) {
        case Source::Stringbuf:
            stringbuf.pubseekpos(0, std::ios_base::in);
            return boost ? restoreBoost(stringbuf) : restoreOurs(stringbuf);
        case Source::Memory:
            if (boost) {
                ArrayReadBuffer buffer(ref.boost.data(), ref.boost.size());
                return restoreBoost(buffer);
            } else {
                MemoryStreamBuffer buffer(ref.ourStream.data(), ref.ourStream.size());
                return restoreOurs(buffer);
            }
        case Source::File:
            if (boost) {
                std::filebuf file;
                if (!file.open(kBoostFile, std::ios_base::in | std::ios_base::binary)) return {};
                return restoreBoost(file);
            } else {
                Result r;
                r.ours = std::make_unique<TestNode>();
                BinaryFile f(kOurFile.c_str(), "rb");
                restoreObject(f, r.ours.get());
                r.ok = !f.atEnd() && !f.hasError();
                return r;
            }
    }
    return {};
}

void saveOurs(std::streambuf& buffer) {
    BinaryOutStream s(&buffer);
    ourGraph().saveObject(s);
}

void saveBoost(std::streambuf& buffer) {
    boost::archive::binary_oarchive ar(buffer);
    const BoostNode* root = &boostGraph();
    ar << root;
}

// One library's save to one destination; returns the bytes written when `keep` is set. The
// stringbuf is rewound, so that after the first save it writes into storage it already has (how it
// grows is the standard library's work, not either library's).
std::string save(bool boost, Source source, std::stringbuf& stringbuf, ArrayWriteBuffer& array, bool keep) {
    switch (source) {
        case Source::Stringbuf: {
            stringbuf.pubseekpos(0, std::ios_base::out);
            boost ? saveBoost(stringbuf) : saveOurs(stringbuf);
            if (!keep) return {};
            const std::string all = stringbuf.str();
            return all.substr(0, static_cast<std::size_t>(stringbuf.pubseekoff(0, std::ios_base::cur, std::ios_base::out)));
        }
        case Source::Memory:
            array.rewind();
            boost ? saveBoost(array) : saveOurs(array);
            return keep ? array.written() : std::string();
        case Source::File:
            if (boost) {
                std::filebuf file;
                file.open(kBoostSavedFile, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary);
                saveBoost(file);
                file.close();
                return keep ? readWholeFile(kBoostSavedFile) : std::string();
            } else {
                {
                    BinaryFile f(kOurSavedFile.c_str(), "wb");
                    ourGraph().saveObject(f);
                    f.flush();
                }
                return keep ? readWholeFile(kOurSavedFile) : std::string();
            }
    }
    return {};
}

// ---- Measuring -------------------------------------------------------------------------------------

enum class Job { Restore, Save };

struct Case {
    Job job;
    Source source;
    const char* name;
    const char* label;
};

const Case kCases[] = {
    {Job::Restore, Source::Stringbuf, "restore/stringbuf", "restore, both from a std::stringbuf"},
    {Job::Restore, Source::Memory, "restore/memory", "restore, each one's fastest from memory"},
    {Job::Restore, Source::File, "restore/file", "restore, from a file"},
    {Job::Save, Source::Stringbuf, "save/stringbuf", "save, both to a std::stringbuf"},
    {Job::Save, Source::Memory, "save/memory", "save, both to an array streambuf"},
    {Job::Save, Source::File, "save/file", "save, to a file"},
};

// Each iteration saves or restores once; the allocations of one run and the time spent freeing a
// restored graph (outside the timing) are kept as counters.
void run(benchmark::State& state, const Case& c, bool boost) {
    const Reference& ref = reference();
    const std::ios_base::openmode mode = c.job == Job::Save ? std::ios_base::out : std::ios_base::in;
    std::stringbuf stringbuf(c.job == Job::Save ? std::string() : boost ? ref.boost : ref.ourStream, mode | std::ios_base::binary);
    ArrayWriteBuffer array(std::max(ref.boost.size(), ref.ourStream.size()) + 4096);
    if (c.job == Job::Save && c.source == Source::Stringbuf) save(boost, c.source, stringbuf, array, false);  // grows it
    std::size_t allocations = 0;
    double freeing = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        if (c.job == Job::Save) {
            save(boost, c.source, stringbuf, array, false);
            allocations = g_allocations - before;
            continue;
        }
        Result r = restore(boost, c.source, stringbuf);
        allocations = g_allocations - before;
        if (!r.ok) state.SkipWithError("restore failed");
        state.PauseTiming();
        const double start = threadSeconds();
        r = Result();
        freeing += threadSeconds() - start;
        state.ResumeTiming();
    }
    state.counters["allocs"] = static_cast<double>(allocations);
    state.counters["free_ms"] = 1e3 * freeing / static_cast<double>(state.iterations());
}

// Every restore gives the graph, every save the reference bytes; otherwise what went wrong.
std::string checkAll() {
    const Reference& ref = reference();
    ArrayWriteBuffer array(std::max(ref.boost.size(), ref.ourStream.size()) + 4096);
    for (const Case& c : kCases) {
        for (bool boost : {false, true}) {
            const std::string who = std::string(boost ? "Boost" : "ours") + ", " + c.label + ": ";
            if (c.job == Job::Restore) {
                std::stringbuf stringbuf(boost ? ref.boost : ref.ourStream, std::ios_base::in | std::ios_base::binary);
                Result r = restore(boost, c.source, stringbuf);
                if (!r.ok) return who + "the restore failed";
                const std::string error = boost ? checkGraph(r.boost.get()) : checkGraph(r.ours.get());
                if (!error.empty()) return who + error;
            } else {
                const std::string& expected = boost ? ref.boost : (c.source == Source::File ? ref.ourFile : ref.ourStream);
                std::stringbuf stringbuf(std::ios_base::out | std::ios_base::binary);
                for (int twice = 0; twice < 2; ++twice)  // the second time into the rewound buffer
                    if (save(boost, c.source, stringbuf, array, true) != expected) return who + "the saved bytes differ";
            }
        }
    }
    return {};
}

// ---- Rounds and ratios -------------------------------------------------------------------------------

struct Sample {
    double ms = 0;  // CPU time of one run
    double allocations = 0;
    double freeMs = 0;
};

struct Entry {
    std::size_t caseIndex;
    bool boost;
    int round;
};

// Keeps every run's figures and prints nothing per run; the table comes at the end.
class RoundReporter : public benchmark::ConsoleReporter {
public:
    explicit RoundReporter(int rounds) : rounds_(rounds) {}
    std::map<std::string, Entry> entries;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto e = entries.find(r.run_name.function_name);
            if (e == entries.end() || r.run_type != Run::RT_Iteration) continue;
            if (r.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
                failed_ = true;
                continue;
            }
            Sample s;
            s.ms = r.GetAdjustedCPUTime();
            if (auto a = r.counters.find("allocs"); a != r.counters.end()) s.allocations = a->second.value;
            if (auto f = r.counters.find("free_ms"); f != r.counters.end()) s.freeMs = f->second.value;
            samples_[key(e->second.caseIndex, e->second.boost)][e->second.round] = s;
        }
    }

    bool failed() const { return failed_; }

    void printTable() const {
        std::printf("\nOur CPU time as a ratio of Boost.Serialization's (binary archive, object tracking): median [lowest - highest]\n"
                    "of the per-round ratios over %d interleaved rounds; beside it the median times and the allocations of one run.\n",
                    rounds_);
        std::printf("  %-44s %-22s %9s %9s   %s\n", "", "ours / Boost", "ours ms", "Boost ms", "allocations ours / Boost");
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            row(kCases[i].label, i, [](const Sample& s) { return s.ms; }, true);
        // Freeing what a restore made, whichever source it came from.
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            if (kCases[i].job == Job::Restore) {
                row("freeing a restored graph", i, [](const Sample& s) { return s.freeMs; }, false);
                break;
            }
    }

private:
    static int key(std::size_t caseIndex, bool boost) { return static_cast<int>(2 * caseIndex + (boost ? 1 : 0)); }

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    template <class Figure>
    void row(const char* label, std::size_t caseIndex, Figure figure, bool withAllocations) const {
        auto ours = samples_.find(key(caseIndex, false));
        auto theirs = samples_.find(key(caseIndex, true));
        if (ours == samples_.end() || theirs == samples_.end()) return;
        std::vector<double> ratios, ourMs, boostMs;
        for (const auto& [round, s] : ours->second) {
            auto t = theirs->second.find(round);
            if (t == theirs->second.end() || figure(t->second) <= 0) continue;
            ratios.push_back(figure(s) / figure(t->second));
            ourMs.push_back(figure(s));
            boostMs.push_back(figure(t->second));
        }
        if (ratios.empty()) return;
        char range[64];
        std::snprintf(range, sizeof range, "%.2f x [%.2f - %.2f]", median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                      *std::max_element(ratios.begin(), ratios.end()));
        std::printf("  %-44s %-22s %9.2f %9.2f", label, range, median(ourMs), median(boostMs));
        if (withAllocations)
            std::printf("   %.0f / %.0f", ours->second.begin()->second.allocations, theirs->second.begin()->second.allocations);
        std::printf("\n");
    }

    int rounds_;
    bool failed_ = false;
    std::map<int, std::map<int, Sample>> samples_;  // by case and side, then by round
};

void printLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("Load average %s: %.1f %.1f %.1f\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    double minTime = 0.1;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--min-time") && i + 1 < argc)
            minTime = std::atof(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    const Reference& ref = reference();
    std::printf("Graph: %u stored objects; stream encoding %zu bytes, file encoding %zu bytes, Boost's archive %zu bytes\n",
                static_cast<unsigned>(2 * (1 + kBranches + kBranches / kControllerEvery + kBranches * kLeaves)),
                ref.ourStream.size(), ref.ourFile.size(), ref.boost.size());
    const std::string error = checkAll();
    if (!error.empty()) {
        std::fprintf(stderr, "bench_persistence: %s\n", error.c_str());
        return 1;
    }
    std::printf("Checked: every restore gives the graph, every save the reference bytes.\n");
    printLoad("at the start");

    // Round after round, every comparison once; within a round the two sides take turns going
    // first, so that a change of load falls on both.
    RoundReporter reporter(rounds);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            for (int k = 0; k < 2; ++k) {
                const bool boost = (k == 1) == (round % 2 == 0);
                const std::string name = std::string(kCases[i].name) + (boost ? "/boost" : "/ours") + "/round:" + std::to_string(round);
                const Case* c = &kCases[i];
                benchmark::RegisterBenchmark(name.c_str(), [c, boost](benchmark::State& st) { run(st, *c, boost); })
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(minTime);
                reporter.entries[name] = Entry{i, boost, round};
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printLoad("at the end");
    reporter.printTable();
    benchmark::Shutdown();
    for (const std::string& path : {kOurFile, kOurSavedFile, kBoostFile, kBoostSavedFile}) std::remove(path.c_str());
    return reporter.failed() ? 1 : 0;
}
