// Scene files made to hurt the loader and the start of a world (deep trees built from references,
// damaged lists, files that ask for far more than they hold), read, started and played for a few
// frames the way the programs do it: loadWorld, the renderer's start and the director's frame. Each
// is refused like a damaged file or stays within the start bounds; the program goes on either way.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/game/KVFlock.h"
#include "engine/director/SceneDirector.h"
#include "engine/render/GlBinding.h"
#include "engine/scene/KVScene.h"
#include "kit/KitErrors.h"
#include "persistence/Persistence.h"
#include "platform/seams/FakeSeams.h"
#include "tests/fuzz/HostileSeeds.h"
#include "tests/support/HostileWorlds.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StackThread.h"
#include "tests/support/WholeFile.h"
#include "tests/persistence/TestSupport.h"

namespace {

using hostile::Bytes;
using hostile::Encoding;

const char* encName(Encoding e) { return e == Encoding::Stream ? "stream" : "file"; }

// The most creatures a start makes.
constexpr int kMost = static_cast<int>(KVWorker::kMaxCreatures);

// Reads bytes into scene as the programs read a world (loadWorld), and why it was refused.
bool load(Encoding e, const Bytes& bytes, KVScene& scene, std::optional<Refusal>* why = nullptr) {
    if (e == Encoding::Stream) {
        MemoryStreamBuffer buffer(bytes.data(), bytes.size());
        BinaryInStream stream(&buffer);
        return loadWorld(stream, scene, why);
    }
    testsupport::ScratchFolder folder("hostile-load");
    const std::string path = folder.file("world.tnt");
    EXPECT_TRUE(testsupport::writeWholeFile(path, bytes));
    BinaryFile file(path.c_str(), "rb");
    return loadWorld(file, scene, why);
}

std::size_t creaturesOf(const KVWorker& w) {
    std::size_t n = 0;
    for (RWCollectable* e : w.flocks) n += static_cast<KVFlock*>(e)->childCount();
    return n;
}

class HostileWorlds : public ::testing::Test {
protected:
    void SetUp() override {
        hostile::registerClasses();
        clearGlFunctions();  // started and drawn with an empty GL table
        counter.ticksPerSecond = 1000;
        StageTimer::frequency = counter.ticksPerSecond;
    }
    void TearDown() override { StageTimer::frequency = 0; }

    struct Played {
        bool loaded = false;
        bool started = false;
        std::string reason = "none";  // the director's last refusal, by its name
        bool accepted() const { return loaded && started; }
    };

    // The screen saver's road: a scene file through the director's load (the built-in world
    // stands in for one that does not load), a stream through its stream load; then the window's
    // start and a few frames, long enough for the autopilot to fire.
    Played play(Encoding e, const Bytes& world) {
        director = std::make_unique<SceneDirector>();
        director->runMode = SceneDirector::Saver;
        director->setBuiltinWorld(builtin.data(), builtin.size());
        Played p;
        if (e == Encoding::File) {
            const std::string path = folder.file("hostile.tnt");
            EXPECT_TRUE(testsupport::writeWholeFile(path, world));
            p.loaded = director->loadSceneFile(path.c_str()) == 1;
        } else {
            MemoryStreamBuffer buffer(world.data(), world.size());
            BinaryInStream stream(&buffer);
            p.loaded = director->loadSceneFromStream(stream) == 1;
        }
        p.started = director->start(64, 48) == 1;
        for (int frame = 0; frame < 8; ++frame) {
            counter.advanceSeconds(0.25);
            director->frame();
        }
        if (director->lastRefusal) p.reason = refusalName(director->lastRefusal->reason());
        return p;
    }

    // What a refused world leaves running: the built-in world (file), or at least a scene that
    // plays (stream); never the refused one.
    void expectGoneOn(Encoding e) {
        const KVWorker& w = director->scene.worker;
        EXPECT_LE(creaturesOf(w), KVWorker::kMaxCreatures);
        if (e == Encoding::File) {
            EXPECT_NE(w.findObject("obj0"), nullptr) << "the built-in world runs";
        }
    }

    FakeCounter counter;
    SeamOverride<PerformanceCounter> useCounter{counter};
    testsupport::ScratchFolder folder{"hostile"};
    const Bytes builtin = hostile::goodWorld(Encoding::Stream, 4096);
    std::unique_ptr<SceneDirector> director;
};

TEST_F(HostileWorlds, AGoodWorldOfEitherEncodingPlays) {
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(encName(e));
        EXPECT_TRUE(play(e, hostile::goodWorld(e, 64 * 1024)).accepted());
        EXPECT_EQ(creaturesOf(director->scene.worker), 12u);
    }
}

// A flat list of nodes, each listing the one before as its child, would be a tree as deep as the
// list is long: refused where it would pass the bound, before anything recurses that deep.
TEST_F(HostileWorlds, ReferenceChainsAreRefusedLikeDamagedFiles) {
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(encName(e));
        const Bytes chain = hostile::referenceChain(e, 20000);
        KVScene scene;
        EXPECT_FALSE(load(e, chain, scene));
        EXPECT_EQ(scene.worker.root.childCount(), 0u);
        const Played p = play(e, chain);
        EXPECT_FALSE(p.accepted());
        EXPECT_EQ(p.reason, "depth");
        expectGoneOn(e);
    }
}

TEST_F(HostileWorlds, TreesUpToTheBoundLoadAndOneLevelMoreIsRefused) {
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(encName(e));
        KVScene deepest, deeper;
        EXPECT_TRUE(load(e, hostile::deepTree(e, KVNode::kMaxTreeHeight), deepest));
        EXPECT_EQ(deepest.worker.root.restoredHeight(), KVNode::kMaxTreeHeight);
        std::optional<Refusal> why;
        EXPECT_FALSE(load(e, hostile::deepTree(e, KVNode::kMaxTreeHeight + 1), deeper, &why));
        ASSERT_TRUE(why.has_value());
        EXPECT_STREQ(why->what(), "depth: a node tree more than 64 levels high");
    }
}

// The programs' threads have 1 MB stacks: the deepest tree a loader accepts is read, played,
// cloned, saved and destroyed within one, in either encoding.
TEST_F(HostileWorlds, TheDeepestAcceptedTreeFitsAOneMegabyteStack) {
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(encName(e));
        const Bytes bytes = hostile::deepTree(e, KVNode::kMaxTreeHeight);
        bool done = false;
        ASSERT_TRUE(testsupport::runWithStack(1 << 20, [&] {
            auto scene = std::make_unique<KVScene>();
            if (!load(e, bytes, *scene)) return;
            KVWorker& w = scene->worker;
            w.startFlocks(0.0f);
            for (float t : {0.0f, 0.5f, 3.0f}) {
                w.update(t);
                w.collide(t);
            }
            std::unique_ptr<KVNode> clone(w.root.clone());
            clone->update(1.0f, Matrix());
            clone->cull(1.0f, w.view);
            KVScene back;
            done = load(e, e == Encoding::Stream ? testsupport::streamBytes(*scene) : testsupport::fileBytes(*scene), back) &&
                   back.worker.root.restoredHeight() == KVNode::kMaxTreeHeight;
            clone.reset();
            scene.reset();
        }));
        EXPECT_TRUE(done);
    }
}

// The files of the table: each small file that asks the loader or the start for far more than it
// holds is refused for its reason, or played within the start bounds ("none").
TEST_F(HostileWorlds, FilesThatAskForMoreThanTheyHoldAreRefusedOrBounded) {
    struct Case {
        const char* what;
        Bytes (*make)(Encoding);
        const char* reason;
    };
    const Case cases[] = {
        {"textures stating 4096 x 4096 pixels over 4000 bytes",
         [](Encoding e) { return hostile::oversizedTextures(e, 16, 4096, 4096, 4000); }, "cut record"},
        {"one flock of 4096 creatures", [](Encoding e) { return hostile::flocks(e, 1, 4096); }, "creatures"},
        {"8 flocks of 4096 creatures", [](Encoding e) { return hostile::flocks(e, 8, 4096); }, "creatures"},
        {"32 flocks of 4096 creatures", [](Encoding e) { return hostile::flocks(e, 32, 4096); }, "creatures"},
        {"4096 creatures of a template with 10000 keys", [](Encoding e) { return hostile::flocks(e, 1, 4096, 10000); },
         "creatures"},
        {"the most creatures, of a template with 10000 keys",
         [](Encoding e) { return hostile::flocks(e, 1, kMost, 10000); }, "copies"},
        {"the most creatures, all projectiles", [](Encoding e) { return hostile::flocks(e, 1, kMost, 0, 0x11); },
         "projectiles"},
        {"the most creatures, in one flock", [](Encoding e) { return hostile::flocks(e, 1, kMost); }, "none"},
        {"the most creatures, in four flocks", [](Encoding e) { return hostile::flocks(e, 4, kMost / 4); }, "none"},
        {"one creature more", [](Encoding e) { return hostile::flocks(e, 1, kMost + 1); }, "creatures"},
    };
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(encName(e)) + ": " + c.what);
            const Played p = play(e, c.make(e));
            EXPECT_EQ(p.reason, c.reason);
            EXPECT_EQ(p.accepted(), p.reason == "none");
            if (!p.accepted()) {
                expectGoneOn(e);
            }
            EXPECT_LE(creaturesOf(director->scene.worker), KVWorker::kMaxCreatures);
        }
    }
}

// A world that starts within the bounds and then, in a frame, asks for more (a restart of a flock
// that did not spawn at the start, while the played one holds its creatures) is refused in that
// frame: the screen saver goes on with the built-in world.
TEST_F(HostileWorlds, AWorldRefusedInAFrameGivesWayToTheBuiltInWorld) {
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(encName(e));
        const Played p = play(e, hostile::flocksTakingTurns(e, kMost * 3 / 4));
        EXPECT_TRUE(p.accepted());
        EXPECT_EQ(p.reason, "creatures");
        expectGoneOn(Encoding::File);
        EXPECT_EQ(creaturesOf(director->scene.worker), 12u);
    }
}

// Files whose restore frees objects that other objects of the same restore still name. A failed
// restore frees what it made once, when it ends (a texture where a node belongs, listed by an object
// before it); a part of a multi-part file drops the pointers it only borrows into the shared objects
// it frees (a flock's template). Each is refused or played, and nothing is read after it is freed
// or freed twice (the sanitizer build checks both).
TEST_F(HostileWorlds, ObjectsARestoreFreesAreNeverReadAgain) {
    struct Case {
        std::string what;
        Encoding encoding;
        Bytes bytes;
        bool accepted;
        const char* reason;
    };
    std::vector<Case> cases;
    for (Encoding e : {Encoding::Stream, Encoding::File})
        cases.push_back({"a texture among the root's children, listed by an object before it", e,
                         hostile::textureAmongChildren(e), false, "class"});
    cases.push_back({"part 1 of 2: a flock borrowing a shared object as its template", Encoding::File,
                     hostile::flockBorrowingASharedObject(), true, "none"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(encName(c.encoding)) + ": " + c.what);
        KVScene scene;
        EXPECT_EQ(load(c.encoding, c.bytes, scene), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(scene.worker.root.childCount(), 0u);
        }
        const Played p = play(c.encoding, c.bytes);
        EXPECT_EQ(p.accepted(), c.accepted);
        EXPECT_EQ(p.reason, c.reason);
        if (!c.accepted) {
            expectGoneOn(c.encoding);
        }
    }
}

// The largest lists: 2 MB of plain records where a node's children should be, and the large lists
// of the table, each read, started and played as above, one encoding per test.
class HostileLists : public HostileWorlds, public ::testing::WithParamInterface<Encoding> {};

TEST_P(HostileLists, DamagedChildList) {
    // A plain record takes 5 bytes in the stream: both encodings get the same 400000 of them.
    const Played p = play(GetParam(), hostile::damagedChildList(GetParam(), 2 << 20));
    EXPECT_FALSE(p.accepted());
    EXPECT_EQ(p.reason, "class");
    expectGoneOn(GetParam());
}

TEST_P(HostileLists, ForeignTextures) {
    const Played p = play(GetParam(), hostile::foreignTextures(GetParam(), 100000));
    EXPECT_FALSE(p.accepted());
    EXPECT_EQ(p.reason, "class");
    expectGoneOn(GetParam());
}

TEST_P(HostileLists, RepeatedChild) {
    const Played p = play(GetParam(), hostile::repeatedChild(GetParam(), 400000));
    EXPECT_FALSE(p.accepted());
    EXPECT_EQ(p.reason, "ownership");
    expectGoneOn(GetParam());
}

TEST_P(HostileLists, ReversedKeys) {
    EXPECT_TRUE(play(GetParam(), hostile::reversedKeys(GetParam(), 200000)).accepted());
}

INSTANTIATE_TEST_SUITE_P(Encodings, HostileLists, ::testing::Values(Encoding::Stream, Encoding::File),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                             return std::string(info.param == Encoding::Stream ? "Stream" : "File");
                         });

}  // namespace

// ---- worlds whose frames would multiply their lists ----------------------------------------------

namespace {

// The files of the table, each small, each a shape whose start or frames multiplied its lists: each
// is refused at its start for its reason, or starts ("none") with a frame's work within the bound,
// as estimated and as one
// frame measures it (frameTally's units). The start and the first frames are measured too: a
// start compiles display lists, whose binds look up texture frames.
TEST_F(HostileWorlds, WorldsThatWouldMultiplyTheirListsAreRefusedOrBounded) {
    const Encoding f = Encoding::File;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"8 flocks each copying a template of 40,000 keys", hostile::copiedTemplates(f, 8, 40000), "copies"},
        {"1,000 faces taking turns with two textures of 1,000 frames",
         hostile::alternatingTextures(f, 1000, 1000, true), "none"},
        {"17,000 faces taking turns with two textures of 1,000 frames",
         hostile::alternatingTextures(f, 17000, 1000, true), "frame work"},
        {"6,000 faces of a display list taking turns with two textures of 3,000 frames",
         hostile::alternatingTextures(f, 6000, 3000, false, 0.0f), "none"},
        {"64 creatures blending an animation of 20,000 frames", hostile::longMeshAnimation(f, 20000, 64), "none"},
        {"2,000 objects sharing a texture of 2,000 frames", hostile::sharedAnimatedTexture(f, 2000, 2000), "none"},
        {"64 projectiles inside a target of 5,000 faces", hostile::projectilesInTarget(f, 64, 5000), "frame work"},
        {"2 projectiles inside a target of 5,000 faces", hostile::projectilesInTarget(f, 2, 5000), "none"},
        {"3,000 flocks copying objects found by name", hostile::flocksByName(f, 3000, 0), "none"},
        {"3,000 flocks taking objects found by name", hostile::flocksByName(f, 3000, 1), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frameTally = FrameWork();
        const Played p = play(f, c.bytes);
        EXPECT_EQ(p.reason, c.reason);
        EXPECT_EQ(p.accepted(), p.reason == "none");
        if (!p.accepted()) {
            expectGoneOn(f);
            continue;
        }
        const FrameWork started = frameTally;  // the start and the 8 frames of play
        const FrameWork estimate = director->scene.worker.frameWork();
        EXPECT_LE(estimate.units(), KVWorker::kMaxFrameUnits);
        EXPECT_LE(started.units(), 16 * KVWorker::kMaxFrameUnits);
        frameTally = FrameWork();
        counter.advanceSeconds(0.25);
        director->frame();
        EXPECT_LE(frameTally.units(), estimate.units());
        EXPECT_LE(frameTally.steps, estimate.steps);
    }
}

}  // namespace

namespace {

// Faces that each cover the whole view, in one object or an object each, opaque or blended, before
// the camera from the start or brought into view by its tracks after it: past a few hundred the
// world is refused at its start; a few dozen start, the estimate counting each of them.
TEST_F(HostileWorlds, WorldsWhoseFacesCoverTheViewManyTimesOverAreRefused) {
    using hostile::FillApproach;
    using hostile::FillSpread;
    struct Shape {
        const char* what;
        FillSpread spread;
        bool blended;
        FillApproach approach;
    };
    const Shape shapes[] = {
        {"in one object", FillSpread::OneObject, false, FillApproach::Facing},
        {"an object each", FillSpread::ObjectEach, false, FillApproach::Facing},
        {"blended", FillSpread::OneObject, true, FillApproach::Facing},
        {"before a camera that turns onto them", FillSpread::OneObject, false, FillApproach::TurningOnto},
        {"before a camera that moves there", FillSpread::ObjectEach, true, FillApproach::MovingOnto},
    };
    const Encoding f = Encoding::File;
    for (const Shape& s : shapes) {
        for (int faces : {40, 200}) {
            SCOPED_TRACE(std::to_string(faces) + " faces " + s.what);
            const Played p = play(f, hostile::fullViewFaces(f, faces, s.spread, s.blended, s.approach));
            const bool starts = faces < fill::kMaxScreens;
            EXPECT_EQ(p.accepted(), starts);
            EXPECT_EQ(p.reason, starts ? "none" : "screen fill");
            if (!starts) {
                expectGoneOn(f);
                continue;
            }
            const double screens = director->scene.worker.fillEstimate().screens();
            EXPECT_GE(screens, faces);
            EXPECT_LE(screens, fill::kMaxScreens);
        }
    }
}

}  // namespace

namespace {

// The hostile seeds of the engine fuzzer, small enough for its inputs, each played in both
// encodings: each is refused for the reason of the table (in a frame, for flocks taking turns), or
// plays ("none"). Most of the heavy and fill seeds stay within the bounds at the fuzzer's sizes.
TEST_F(HostileWorlds, TheFuzzersHostileSeedsAreRefusedForTheirReasons) {
    const std::map<std::string, std::string> reasons = {
        {"hostile_chain", "depth"},
        {"hostile_deep", "none"},
        {"hostile_damaged_children", "class"},
        {"hostile_repeated_child", "ownership"},
        {"hostile_foreign_textures", "class"},
        {"hostile_texture_among_children", "class"},
        {"hostile_reversed_keys", "none"},
        {"hostile_stated_pixels", "cut record"},
        {"hostile_flock", "creatures"},
        {"hostile_flocks", "creatures"},
        {"hostile_flock_keys", "none"},
        {"hostile_flock_projectiles", "projectiles"},
        {"hostile_flocks_taking_turns", "creatures"},
    };
    for (const hostileseeds::Seed& seed : hostileseeds::allSeeds()) {
        const auto it = reasons.find(seed.name);
        const std::string reason = it == reasons.end() ? "none" : it->second;
        for (Encoding e : {Encoding::Stream, Encoding::File}) {
            SCOPED_TRACE(std::string(seed.name) + ", " + encName(e));
            EXPECT_EQ(play(e, seed.make(e)).reason, reason);
        }
    }
}

}  // namespace
