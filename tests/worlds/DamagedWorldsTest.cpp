// The worlds the build wrote, damaged (cut short at a spread of points, or with single bytes
// changed at fixed pseudo-random places) and read the way the programs read them: a scene file
// through the renderer's readScene, the built-in world through the director's stream load. Each
// read either gives a whole world that then starts and draws, or fails and leaves the scene
// cleared; never a crash, an out-of-bounds access, a leak or a hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GlRecorder.h"
#include "engine/game/GameClasses.h"
#include "engine/director/SceneDirector.h"
#include "engine/render/GlBinding.h"
#include "platform/seams/FakeSeams.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Where to cut a file of `size` bytes: every length inside the header and first records, an
// even spread over the whole, and the last few bytes.
std::vector<std::size_t> cutPoints(std::size_t size, std::size_t spread) {
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < 48 && n < size; ++n) cuts.push_back(n);
    for (std::size_t i = 1; i < spread; ++i) cuts.push_back(size * i / spread);
    for (std::size_t back = 2; back >= 1; --back)
        if (size > back) cuts.push_back(size - back);
    return cuts;
}

// A fixed sequence of byte changes: (position, xor mask) pairs, the same on every run and
// platform. A quarter of them fall in the first records, where a change reaches most of the file.
struct Change {
    std::size_t at;
    unsigned char mask;
};

std::vector<Change> byteChanges(std::size_t size, std::size_t count, std::uint32_t seed) {
    std::vector<Change> changes;
    std::uint32_t x = seed;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const std::size_t head = size < 256 ? size : 256;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = next();
        const std::size_t at = (i % 4 == 0) ? r % head : static_cast<std::size_t>(
                                                               (static_cast<std::uint64_t>(r) * size) >> 32);
        unsigned char mask = static_cast<unsigned char>(next() >> 24);
        if (mask == 0) mask = 0x80;
        changes.push_back({at, mask});
    }
    return changes;
}

class DamagedWorlds : public ::testing::Test {
public:
    void SetUp() override {
        registerGameClasses();
        counter.ticksPerSecond = 1000;
        StageTimer::frequency = 0;
        gl.install(glTable);
        director = new SceneDirector;
        director->runMode = SceneDirector::Preview;
    }
    void TearDown() override {
        delete director;
        clearGlFunctions();
        StageTimer::frequency = 0;
    }

    Bytes world(const char* name) {
        const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name << " was not written by the build";
        return bytes;
    }

    // What a read left: a world that starts and draws, or a cleared scene.
    void afterRead(int result) {
        KVWorker& w = director->scene.worker;
        if (result) {
            // Starting a world hands every texture to GL (slow through the recorder): the first
            // damaged world that reads is started and drawn, the rest are played.
            if (wholeReads++ == 1) {
                director->start(64, 48);
                counter.ticks += 40;
                director->drawFrame(1.0f / 32, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f);
                gl.clear();
            } else {
                for (float t : {0.5f, 3.0f}) {
                    w.update(t);
                    w.collide(t);
                }
            }
        } else {
            EXPECT_EQ(w.camera, nullptr);
            EXPECT_EQ(w.cameras.entries(), 0u);
            EXPECT_EQ(w.root.childCount(), 0u);
            EXPECT_EQ(director->scene.textures.entries(), 0u);
        }
    }

    int readFile(const unsigned char* data, std::size_t size) {
        if (!testsupport::writeWholeFile(scratch, data, size)) {
            ADD_FAILURE() << "cannot write " << scratch;
            return 0;
        }
        const int result = director->readScene(scratch.c_str());
        afterRead(result);
        return result;
    }

    int readStream(const unsigned char* data, std::size_t size) {
        director->setBuiltinWorld(data, size);
        const int result = director->loadBuiltinWorld();
        director->setBuiltinWorld(nullptr, 0);
        afterRead(result);
        return result;
    }

    // Cuts and changes one world; `read` is one of the two reads above.
    void damage(const Bytes& whole, std::size_t spread, std::size_t changes, std::uint32_t seed,
                int (DamagedWorlds::*read)(const unsigned char*, std::size_t)) {
        ASSERT_FALSE(whole.empty());
        // The intact world reads, or the damaged reads below prove nothing.
        ASSERT_EQ((this->*read)(whole.data(), whole.size()), 1);
        for (std::size_t cut : cutPoints(whole.size(), spread)) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            // A world cut short is never taken for a whole one.
            EXPECT_EQ((this->*read)(whole.data(), cut), 0);
        }
        Bytes copy = whole;
        for (const Change& c : byteChanges(whole.size(), changes, seed)) {
            SCOPED_TRACE("byte " + std::to_string(c.at) + " ^ " + std::to_string(c.mask));
            copy[c.at] ^= c.mask;
            (this->*read)(copy.data(), copy.size());
            copy[c.at] ^= c.mask;
        }
    }

    FakeCounter counter;
    SeamOverride<PerformanceCounter> useCounter{counter};
    GlRecorder gl;
    SceneDirector* director = nullptr;
    testsupport::ScratchFolder folder{"damaged-world"};
    std::string scratch = folder.file("world.tnt");
    int wholeReads = 0;
};

struct FileCase {
    const char* name;
    std::uint32_t seed;
    int part;  // the part read; in the two-part file the last, so that every cut reaches it
};

class DamagedSceneFiles : public DamagedWorlds, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DamagedSceneFiles, ReadWholeOrFailCleanly) {
    const Bytes whole = world(GetParam().name);
    director->scene.selectedPart = GetParam().part;
    damage(whole, 8, 12, GetParam().seed, &DamagedWorlds::readFile);
}

INSTANTIATE_TEST_SUITE_P(AuthoredWorlds, DamagedSceneFiles,
                         ::testing::Values(FileCase{"isles.tnt", 0x1badb002u, 1}, FileCase{"pineridge.tnt", 0x2545f491u, 1},
                                           FileCase{"mesa.tnt", 0x9e3779b9u, 1},
                                           FileCase{"zibbet_demo.tnt", 0x85ebca6bu, 2}),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(DamagedWorlds, BuiltInStreamReadsWholeOrFailsCleanly) {
    const Bytes whole = world("builtin.bin");
    damage(whole, 24, 48, 0xc2b2ae35u, &DamagedWorlds::readStream);
}

}  // namespace
