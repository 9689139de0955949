// The ownership rules (persistence/OwnedParts.h) over whole worlds: every world the build wrote and
// every seed of the engine fuzzer, restored the way the programs restore them and started; and a
// few worlds broken by hand, which the check must refuse with a message naming the object and
// the rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GlRecorder.h"
#include "engine/director/SceneDirector.h"
#include "engine/game/GameClasses.h"
#include "engine/render/GlBinding.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "kit/KitErrors.h"
#include "persistence/OwnedParts.h"
#include "persistence/Persistence.h"
#include "persistence/RestoreOwnership.h"
#include "platform/seams/FakeSeams.h"
#include "tests/fuzz/EngineInput.h"
#include "tests/support/HostileWorlds.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Puts each fault on a line of its own. No faults give an empty string, so comparing the result
// with "" both tests for none and prints them all when the test fails.
std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

// One director serves all the worlds of a test, so readAndStart has to hand it back without a
// scene before the next world is read. The checks inside it are EXPECTs labelled with the stage
// reached (refused, restored, started, played), so a fault at one stage does not hide those of
// later ones.
class WorldOwnership : public ::testing::Test {
public:
    void SetUp() override {
        registerGameClasses();
        counter.ticksPerSecond = 1000;
        // The frequency is static and outlives a test, so it is reset here and again in TearDown,
        // and no test sees the value another one left.
        StageTimer::frequency = 0;
        gl.keepCalls = false;
        gl.install(glTable);
        director = new SceneDirector;
    }
    void TearDown() override {
        // The director goes first, while the recorder's functions are still in the GL table, so
        // any GL call made during its destruction still has a target.
        delete director;
        clearGlFunctions();
        StageTimer::frequency = 0;
    }

    // Reads a world as the programs do (a scene file by path, the built-in world from memory) and
    // checks what the read left; a world that reads is started, checked again and played.
    // Returns whether it read.
    bool readAndStart(const Bytes& bytes, bool file, const std::string& label) {
        int loaded = 0;
        if (file) {
            if (!testsupport::writeWholeFile(scratch, bytes.data(), bytes.size())) {
                ADD_FAILURE() << "cannot write " << scratch;
                // ADD_FAILURE does not leave the function. Without this return the load would go
                // on with whatever an earlier world left at the same scratch path.
                return false;
            }
            loaded = director->loadSceneFile(KitString(scratch.c_str()));
        } else {
            director->setBuiltinWorld(bytes.data(), bytes.size());
            loaded = director->loadBuiltinWorld();
            // The bytes belong to the caller and may be a temporary, as in the seeds test, so the
            // director is made to forget them as soon as the load is over.
            director->setBuiltinWorld(nullptr, 0);
        }
        if (!loaded) {
            // A refused world leaves the scene cleared, with nothing of the failed read.
            EXPECT_EQ(joined(checkOwnedGraph(director->scene)), "") << label << ", refused";
            return false;
        }
        EXPECT_EQ(joined(checkOwnedGraph(director->scene)), "") << label << ", restored";
        // A world may read and still be refused at its start. It then skips the play but is
        // released below and counts as read.
        if (director->start(64, 48)) {
            EXPECT_EQ(joined(checkOwnedGraph(director->scene)), "") << label << ", started";
            for (float t : {0.5f, 3.0f}) {
                director->scene.worker.update(t);
                director->scene.worker.collide(t);
            }
            EXPECT_EQ(joined(checkOwnedGraph(director->scene)), "") << label << ", played";
        }
        // Reached only by worlds that read. The scene is released and the recorder emptied, so
        // that neither carries over into the next world of the loop.
        director->releaseScene();
        gl.clear();
        return true;
    }

    FakeCounter counter;
    // Declared after counter so that it is destroyed before it: the override never outlasts the
    // object it points the seam at.
    SeamOverride<PerformanceCounter> useCounter{counter};
    GlRecorder gl;
    SceneDirector* director = nullptr;
    testsupport::ScratchFolder folder{"ownership"};
    // Initialised from folder, so it must stay declared after it.
    std::string scratch = folder.file("world.tnt");
};

TEST_F(WorldOwnership, ShippedWorldsKeepEveryRule) {
    struct Case {
        const char* name;
        bool file;
        int part;
    };
    // The two-part file is listed twice, once for each part. Only builtin.bin goes through memory;
    // the others are read by path.
    const Case cases[] = {{"isles.tnt", true, 1},       {"pineridge.tnt", true, 1},      {"mesa.tnt", true, 1},
                          {"zibbet_demo.tnt", true, 1}, {"zibbet_demo.tnt", true, 2}, {"builtin.bin", false, 1}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + " part " + std::to_string(c.part);
        const Bytes bytes = testsupport::readWholeFile<Bytes>(std::string(WORLDS_DIR) + "/" + c.name);
        // A missing world ends the whole test here, while a world that fails to read below is
        // reported and the loop goes on.
        ASSERT_FALSE(bytes.empty()) << c.name << " was not written by the build";
        director->runMode = c.file ? SceneDirector::Game : SceneDirector::Preview;
        // The part is not passed on directly but chosen through the level: part 2 is asked for
        // with level 3, part 1 with level 0.
        director->level = c.part == 2 ? 3 : 0;
        director->useLevel = 1;
        EXPECT_TRUE(readAndStart(bytes, c.file, label)) << label;
    }
}

TEST_F(WorldOwnership, EngineSeedsKeepEveryRule) {
    std::vector<std::filesystem::path> seeds;
    // The iterator gives files in no fixed order. The result does not depend on it, because the
    // run mode, level and useLevel are set anew for each seed.
    for (const auto& e : std::filesystem::directory_iterator(ENGINE_CORPUS_DIR)) seeds.push_back(e.path());
    // Guards against a nearly empty corpus folder, with which the loop would check next to
    // nothing.
    ASSERT_GT(seeds.size(), 40u);
    int read = 0;
    for (const auto& path : seeds) {
        const Bytes bytes = testsupport::readWholeFile<Bytes>(path.string());
        // A seed needs its leading settings byte and at least one byte of world. Shorter files are
        // skipped and not counted.
        if (bytes.size() < 2) continue;
        // The first byte picks the encoding, run mode and level, and the rest is the world: a seed
        // of 100 bytes gives a world of 99.
        const EngineInput input = EngineInput::decode(bytes[0]);
        director->runMode = input.play.runMode;
        director->level = input.play.level;
        director->useLevel = 1;
        // The bool adds 1 for a world that read, whether or not it then started.
        read += readAndStart(Bytes(bytes.begin() + 1, bytes.end()), input.file, path.filename().string());
    }
    // Most seeds are worlds that read (the hostile ones among them are read in part or refused).
    EXPECT_GT(read, 20);
}

// ---- refusals ------------------------------------------------------------------------------

// A restore refused by the typed helpers says why: a record of the wrong class in a typed list, or
// an object that another holder already owns.
TEST(RestoreRefusals, NameTheirReason) {
    hostile::registerClasses();
    const struct {
        const char* what;
        hostile::Bytes bytes;
        RefusalReason reason;
    } cases[] = {
        {"plain records among the textures", hostile::foreignTextures(hostile::Encoding::Stream, 3),
         RefusalReason::Class},
        {"a child listed twice", hostile::repeatedChild(hostile::Encoding::Stream, 2), RefusalReason::Ownership},
    };
    for (const auto& c : cases) {
        MemoryStreamBuffer buffer(c.bytes.data(), c.bytes.size());
        BinaryInStream stream(&buffer);
        KVScene scene;
        ReadTableGuard table;
        try {
            // Called directly rather than through loadWorld, which reports a refusal by its return
            // value; here the Refusal itself has to reach the catch below.
            restoreObject(stream, &scene);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Refusal& r) {
            EXPECT_EQ(r.reason(), c.reason) << c.what << ": " << r.why();
        }
        // What the failed restore made and nobody claimed goes, as a loader frees it.
        scene.clear();
        // Asked for only after the scene has been cleared, and while table is still alive, since
        // the guard is what knows the objects of the failed read.
        const std::vector<RWCollectable*> unclaimed = table.unclaimedObjects();
        for (RWCollectable* p : unclaimed)
            if (auto* list = dynamic_cast<KitCollection*>(p)) list->clear();
        // By now each unclaimed list has been emptied, so none still names another object of the
        // same set when they are given up together.
        giveUpRestored(unclaimed);
    }
}

// ---- worlds broken by hand -------------------------------------------------------------------

struct BrokenCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    // Breaks a small world; returns how to mend it again, so that the world can be destroyed.
    std::function<std::function<void()>(KVScene&)> breakIt;
    const char* expected;  // a part of the message
};

// A world of a root with two objects (one with a child) and a camera, all registered.
class BrokenWorld : public ::testing::TestWithParam<BrokenCase> {
public:
    void SetUp() override {
        registerGameClasses();
        KVWorker& w = scene.worker;
        first = new KVObject("first");
        second = new KVObject("second");
        child = new KVObject("child");
        camera = new KVCamera("eye");
        w.addNode(first, nullptr);
        w.addNode(second, nullptr);
        // The parent has to be in the world already, so first is added before its child. A null
        // parent puts a node directly under the root.
        w.addNode(child, first);
        w.addNode(camera, nullptr);
        w.setCamera(camera);
    }

    KVScene scene;
    KVObject* first = nullptr;
    KVObject* second = nullptr;
    KVObject* child = nullptr;
    KVCamera* camera = nullptr;
};

// The counterpart of the broken cases: a controller and null entries in the textures and
// animations must raise no fault, while a null among a node's children does.
TEST(WorldOwnershipRules, AnIntactWorldKeepsThem) {
    registerGameClasses();
    KVScene scene;
    auto* o = new KVObject("o");
    scene.worker.addNode(o, nullptr);
    auto* controller = new KVTransformController;
    o->replaceController(controller);
    // Owned lists other than a node's children may hold nulls, as their restore leaves them.
    scene.textures.insert(nullptr);
    o->animations.insert(nullptr);
    EXPECT_EQ(joined(checkOwnedGraph(scene)), "");
}

TEST_P(BrokenWorld, IsRefusedNamingObjectAndRule) {
    // The world must be clean before the break, or a fault found afterwards could not be put down
    // to it.
    ASSERT_EQ(joined(checkOwnedGraph(scene)), "");
    const std::function<void()> mend = GetParam().breakIt(scene);
    const std::vector<std::string> faults = checkOwnedGraph(scene);
    ASSERT_FALSE(faults.empty());
    // Only the first fault is compared, and only in part, since a single break may raise several.
    EXPECT_NE(faults.front().find(GetParam().expected), std::string::npos) << joined(faults);
    // Must run before the fixture destroys the scene, which would otherwise meet a node with two
    // owners or a pointer to a stray.
    mend();
    EXPECT_EQ(joined(checkOwnedGraph(scene)), "");
}

// The cast is unchecked and callers use the result at once, so the name must be that of a KVObject
// in the world: "first", "second" or "child", not the camera "eye".
KVObject* node(KVScene& s, const char* name) { return static_cast<KVObject*>(s.worker.findObject(name)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenWorld,
    ::testing::Values(
        BrokenCase{"OwnedByTwoNodes",
                   [](KVScene& s) {
                       KVObject* c = node(s, "child");
                       // Inserted straight into the list, so the child's parent still names first.
                       // It is the only child of second, which is why the mend removes index 0.
                       node(s, "second")->children.insert(c);
                       return std::function<void()>([&s, c] { node(s, "second")->children.removeAt(0); });
                   },
                   "KVObject 'child' is owned twice: as the children of KVObject 'first' and as the children of "
                   "KVObject 'second'"},
        BrokenCase{"OwnedInACycle",
                   [](KVScene& s) {
                       KVObject* f = node(s, "first");
                       // Closes the loop first, child, first. The check has to report the second
                       // owner instead of following the loop for ever.
                       node(s, "child")->children.insert(f);
                       return std::function<void()>([&s] { node(s, "child")->children.removeAt(0); });
                   },
                   "KVObject 'first' is owned twice"},
        BrokenCase{"TemplateAlsoInTheTree",
                   [](KVScene& s) {
                       KVObject* c = node(s, "child");
                       s.worker.templates.insert(c);
                       return std::function<void()>([&s] { s.worker.templates.removeAt(0); });
                   },
                   "is owned twice"},
        BrokenCase{"NullAmongTheChildren",
                   [](KVScene& s) {
                       node(s, "first")->children.insert(nullptr);
                       return std::function<void()>([&s] {
                           // The null was appended behind the child already there: with 2 entries
                           // the mend removes index 1, and index 0 would take out the real child.
                           RWOrdered& c = node(s, "first")->children;
                           c.removeAt(c.entries() - 1);
                       });
                   },
                   "the children of KVObject 'first' holds a null element"},
        BrokenCase{"CameraOutsideTheWorld",
                   [](KVScene& s) {
                       auto* stray = new KVCamera("stray");
                       KVCamera* before = s.worker.camera;
                       s.worker.camera = stray;
                       return std::function<void()>([&s, stray, before] {
                           // The old camera is put back before the stray is deleted, so the world
                           // never holds a pointer to a freed object.
                           s.worker.camera = before;
                           delete stray;
                       });
                   },
                   "the borrowed camera of KVWorker"},
        BrokenCase{"ParentOutsideTheWorld",
                   [](KVScene& s) {
                       auto* stray = new KVNode("stray");
                       KVObject* c = node(s, "child");
                       // Only the back pointer changes; the child stays in the list of first, so
                       // its ownership is intact and the borrowed parent alone is at fault.
                       c->parent = stray;
                       return std::function<void()>([&s, stray] {
                           node(s, "child")->parent = node(s, "first");
                           delete stray;
                       });
                   },
                   "the borrowed parent of KVObject 'child'"},
        BrokenCase{"ObjectInTheCameraList",
                   [](KVScene& s) {
                       s.worker.cameras.insert(node(s, "second"));
                       // Takes off the last entry, the one just inserted, and leaves the cameras
                       // listed before it.
                       return std::function<void()>([&s] { s.worker.cameras.removeAt(s.worker.cameras.entries() - 1); });
                   },
                   "the cameras of KVWorker holds KVObject 'second', an object of the wrong class"},
        BrokenCase{"CameraAmongTheTextures",
                   [](KVScene& s) {
                       // The camera also belongs to the tree, yet the wrong class must be the
                       // first fault reported. Clearing the list only drops the pointer; the
                       // camera lives on in the world.
                       s.textures.insert(s.worker.camera);
                       return std::function<void()>([&s] { s.textures.clear(); });
                   },
                   "the textures of KVScene holds KVCamera 'eye', an object of the wrong class"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
