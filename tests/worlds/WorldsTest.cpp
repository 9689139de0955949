// The world generator: its self-check finds the faults it is there to find, the two-part layout
// reads back part by part through the engine, and the shipped worlds are complete and repeatable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SceneIo.h"
#include "SelfCheck.h"
#include "WorldKit.h"
#include "Worlds.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVSeaObject.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"

using namespace worldgen;

namespace {

// Searches depth first, a node before its children. A node that has the name but is no KVObject
// gives null and its own children are skipped, though the search goes on with its siblings. Most
// callers use the result unchecked, so the name they ask for must exist in the world.
KVObject* findNode(KVNode* n, const std::string& name) {
    if (n->name.str() == name) return dynamic_cast<KVObject*>(n);
    for (std::size_t i = 0; i < n->childCount(); ++i)
        if (KVObject* o = findNode(n->childAt(i), name)) return o;
    return nullptr;
}

// A small world with every kind of part the checks look at: a fog switch, a camera with its sky,
// terrain, a cut-out billboard.
std::unique_ptr<KVScene> tinyWorld(const std::string& groundName = "ground") {
    registerGameClasses();
    auto scene = std::make_unique<KVScene>();
    WorldBuilder b(*scene);
    // Order matters: the white texture goes in first and so becomes textures(0), which the case of
    // the cut-out without alpha puts on the bush. Both names begin with the ground's name, so two
    // tiny worlds made with different names do not share texture names.
    KVOpenGLTexture* white = b.texture(makeTexture(groundName + ".white", whiteImage(4), false));
    KVOpenGLTexture* cut = b.texture(makeTexture(groundName + ".cut", treeImage(TreeKind::Shrub, 1, rgb(0, 200, 0), rgb(90, 60, 30), 8, 16), true));
    b.fogSwitch(b.addFog("haze", Colour(0.5f, 0.5f, 0.6f), 10.0f, 100.0f));
    FlightPlan plan;
    plan.points = {Vec(0, 10, 0), Vec(10, 10, 0), Vec(10, 12, 10), Vec(0, 10, 10)};
    plan.duration = 4.0f;
    b.camera("cam", flight(plan), 50.0f, 1.0f, 100.0f);
    b.sky(white, 20.0f);
    Terrain t;
    t.half = 20.0f;
    t.cells = 4;
    // A gentle slope along x: the height is 2 at x = 20 and -2 at x = -20.
    t.height = [](float x, float) { return 0.1f * x; };
    b.terrain(groundName, t, [](float, float, float, float) { return Colour(0.4f, 0.6f, 0.3f); }, white, 10.0f, Vec(0, 1, 0),
              Colour(1, 1, 1), Colour(0.3f, 0.3f, 0.3f));
    b.billboard("bush", cut, Vec(1, 0, 1), 2.0f, 2.0f);
    return scene;
}

// Looks for a part of the message, so the expected texts below are fragments of the report's
// wording and must change along with it.
bool mentions(const CheckReport& r, const std::string& text) {
    for (const std::string& p : r.problems)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// The baseline for the damage cases: the undamaged world passes as a structure, as a file and as a
// stream, so a problem found later comes from the damage.
TEST(WorldSelfCheck, AnIntactWorldPasses) {
    std::unique_ptr<KVScene> scene = tinyWorld();
    CheckReport r;
    checkStructure(*scene, "tiny", r);
    checkFileImage(fileBytes(*scene), "tiny", r);
    checkStreamImage(streamBytes(*scene), "tiny", r);
    EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems.front());
}

TEST(WorldSelfCheck, FindsEveryKindOfStructuralFault) {
    struct Case {
        const char* what;
        // Besides the scene, a case gets a list that takes ownership of nodes it creates or
        // detaches, so that they live until the check has run.
        std::function<void(KVScene&, std::vector<std::unique_ptr<KVNode>>&)> damage;
        const char* expected;
    };
    const Case cases[] = {
        {"face corner beyond the vertices",
         [](KVScene& s, auto&) { findNode(&s.worker.root, "ground")->faceAt(3)->vertexB = 999; }, "indexes outside"},
        {"texture index beyond the textures",
         [](KVScene& s, auto&) { findNode(&s.worker.root, "ground")->faceAt(0)->textureIndex = 2; }, "indexes outside"},
        {"normal index without normals",
         [](KVScene& s, auto&) { findNode(&s.worker.root, "ground")->faceAt(1)->normalA = 0; }, "indexes outside"},
        {"frame and object disagree on the vertex count",
         [](KVScene& s, auto&) { findNode(&s.worker.root, "ground")->mesh->vertexCount -= 1; }, "vertices but its frame"},
        {"opaque object filed as blended",
         [](KVScene& s, auto&) {
             // Afterwards the ground still stands in exactly one list, only the wrong one. A plain
             // count over all lists would miss this fault.
             KVObject* g = findNode(&s.worker.root, "ground");
             s.worker.opaqueObjects.removeReference(g);
             s.worker.blendedObjects.insert(g);
         },
         "not filed exactly once"},
        {"object filed twice",
         [](KVScene& s, auto&) { s.worker.opaqueObjects.insert(findNode(&s.worker.root, "ground")); }, "not filed exactly once"},
        {"object in no list",
         [](KVScene& s, auto&) { s.worker.alphaTestedObjects.removeReference(findNode(&s.worker.root, "bush")); },
         "not filed exactly once"},
        {"background also drawn from a list",
         [](KVScene& s, auto&) { s.worker.opaqueObjects.insert(s.worker.background); }, "does not belong"},
        {"list entry outside the tree",
         [](KVScene& s, auto& keep) {
             // The keep list owns the stray node; the scene's list gets only a plain pointer to
             // it, which is taken out again after the check.
             keep.emplace_back(new KVObject(KitString("stray")));
             s.worker.opaqueObjects.insert(keep.back().get());
         },
         "outside the tree"},
        {"cut-out wearing a texture without alpha",
         [](KVScene& s, auto&) {
             KVObject* bush = findNode(&s.worker.root, "bush");
             bush->textures.clear();
             bush->textures.insert(s.textures(0));
         },
         "has no alpha"},
        {"texture that the scene does not own",
         [](KVScene& s, auto&) {
             // Static, so that the texture outlives the world whose bush still points at it.
             static KVOpenGLTexture foreign;
             KVObject* bush = findNode(&s.worker.root, "bush");
             bush->textures.clear();
             bush->textures.insert(&foreign);
         },
         "not in the scene's list"},
        {"object that can never be seen",
         [](KVScene& s, auto&) { findNode(&s.worker.root, "ground")->visibility.value = 0.0f; }, "can never be seen"},
        {"no current camera", [](KVScene& s, auto&) { s.worker.camera = nullptr; }, "no current camera"},
        {"fogs without a fog switch",
         [](KVScene& s, auto& keep) {
             // The switch has to leave the draw list as well as the tree, or the check would meet
             // other faults besides the missing switch. Its ownership then passes to the keep
             // list, so the tree must no longer hold it.
             KVObject* sw = findNode(&s.worker.root, "FogLevel");
             s.worker.opaqueObjects.removeReference(sw);
             s.worker.root.children.removeReference(sw);
             sw->parent = nullptr;
             keep.emplace_back(sw);
         },
         "nothing that selects one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a new world, so no case has to undo its damage or can hide the fault
        // of another.
        std::unique_ptr<KVScene> scene = tinyWorld();
        // Declared after the scene and therefore destroyed before it: the kept nodes are freed
        // while the scene still exists, which is why its lists must have let go of them by then.
        std::vector<std::unique_ptr<KVNode>> keep;
        c.damage(*scene, keep);
        CheckReport r;
        checkStructure(*scene, "tiny", r);
        // One kind of damage may cause several problems. Only the expected one has to be among
        // them; the first is printed when it is not.
        EXPECT_TRUE(mentions(r, c.expected)) << (r.problems.empty() ? "no problem found" : r.problems.front());
        // Nodes kept alive by the case must not be freed through the scene's lists.
        for (auto& n : keep) scene->worker.opaqueObjects.removeReference(n.get());
    }
}

TEST(WorldSelfCheck, DamagedImagesDoNotReadBack) {
    std::unique_ptr<KVScene> scene = tinyWorld();
    const Bytes file = fileBytes(*scene);
    const Bytes stream = streamBytes(*scene);
    struct Case {
        const char* what;
        Bytes bytes;
        bool isFile;
        const char* reason;  // the loader's, as the report names it
    };
    Bytes badMagic = file;
    // Flipping all bits guarantees a different byte, whatever value it had.
    badMagic[0] ^= 0xFF;
    Bytes badVersion = file;
    badVersion[6] = 0xFF;  // the scene's layout version, after the magic and the class id
    const Case cases[] = {
        {"file cut in half", Bytes(file.begin(), file.begin() + file.size() / 2), true, "cut record"},
        {"file with a wrong magic number", badMagic, true, "not a scene"},
        {"file with a newer scene version", badVersion, true, "version"},
        {"stream cut short", Bytes(stream.begin(), stream.end() - 9), false, "cut record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckReport r;
        if (c.isFile)
            checkFileImage(c.bytes, "damaged", r);
        else
            checkStreamImage(c.bytes, "damaged", r);
        EXPECT_FALSE(r.ok());
        // The colon closes the reason, so the whole reason has to match and not just the beginning
        // of a longer one.
        EXPECT_TRUE(mentions(r, std::string("refused, ") + c.reason + ":")) << r.problems.front();
    }
}

// A world that reads back but whose start is refused fails its check with the reason.
TEST(WorldSelfCheck, AWorldRefusedAtItsStartFails) {
    std::unique_ptr<KVScene> scene = tinyWorld();
    // The damage is done before the bytes are written, so it travels through the file: the image
    // itself is well formed and reads back, and only the start of the world refuses it. The tiny
    // world adds a single camera, \"cam\", which is the one the message names.
    static_cast<KVCamera*>(scene->worker.cameras(0))->fieldOfView = 0.0f;
    CheckReport r;
    checkFileImage(fileBytes(*scene), "blind", r);
    EXPECT_TRUE(mentions(r, "blind (read back): refused at its start, view: a camera \"cam\""))
        << (r.problems.empty() ? "" : r.problems.front());
}

TEST(MultiPartFile, EachPartReadsBackThroughTheEngine) {
    // Different ground names let the test tell later which part was really read.
    std::unique_ptr<KVScene> one = tinyWorld("one");
    std::unique_ptr<KVScene> two = tinyWorld("two");
    // The parts share part one's textures: part two wears them instead of its own.
    std::vector<RWCollectable*> shared = {one->textures(0), one->textures(1)};
    // The pointers are saved before the list is cleared: the swap compares against them, and they
    // are deleted at the end.
    std::vector<KVOpenGLTexture*> own = {static_cast<KVOpenGLTexture*>(two->textures(0)),
                                         static_cast<KVOpenGLTexture*>(two->textures(1))};
    // Walks the whole tree and replaces each texture of part two by the one at the same index in
    // part one, white for white and cut-out for cut-out. It is a std::function because it calls
    // itself.
    std::function<void(KVNode*)> swap = [&](KVNode* n) {
        if (auto* o = dynamic_cast<KVObject*>(n))
            for (std::size_t i = 0; i < o->textures.entries(); ++i)
                for (int k = 0; k < 2; ++k)
                    if (o->textures(i) == own[k]) o->textures[i] = shared[k];
        for (std::size_t i = 0; i < n->childCount(); ++i) swap(n->childAt(i));
    };
    // Order matters: the objects are moved to the shared textures first, then the list is
    // refilled, and only then are part two's own textures deleted. Deleting them earlier would
    // leave objects pointing at freed memory.
    swap(&two->worker.root);
    two->textures.clear();
    // Part one owns the shared textures: part two forgets them before it goes, whatever happens.
    struct Forget {
        KVScene& scene;
        // The guard is declared after both scenes, so it is destroyed before them, also when a
        // failed assertion leaves the test early. Part two's list is then empty before its scene
        // is destroyed, and part one's textures stay with one owner.
        ~Forget() { scene.textures.clear(); }
    } forget{*two};
    for (RWCollectable* t : shared) two->textures.insert(t);
    for (KVOpenGLTexture* t : own) delete t;

    // Written after the swap, so that part two's single image already has the shared textures, as
    // its body in the joint file does.
    const std::vector<Bytes> singles = {fileBytes(*one), fileBytes(*two)};
    std::string error;
    const Bytes bytes = multiPartBytes({one.get(), two.get()}, shared, error);
    ASSERT_FALSE(bytes.empty()) << error;

    CheckReport r;
    checkMultiPartImage(bytes, singles, "two parts", r, false);
    EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems.front());

    struct Case {
        int part;
        const char* expectedGround;
    };
    // The two parts that exist, and one number beyond each end of the range. A null name marks a
    // part that must not be found.
    const Case cases[] = {{1, "one"}, {2, "two"}, {3, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        std::unique_ptr<KVScene> back = readFileBytes(bytes, c.part, error);
        if (!c.expectedGround) {
            // A part that the file does not have is reported as a failed read, or reads no body.
            if (back) {
                EXPECT_EQ(back->worker.root.childCount(), 0u);
                EXPECT_EQ(back->textures.entries(), 0u);
            }
            continue;
        }
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->partCount, 2);
        {
            // Only the wanted part has a ground of this name, so reading the wrong body would fail
            // here.
            EXPECT_TRUE(findNode(&back->worker.root, c.expectedGround));
            EXPECT_EQ(back->textures.entries(), 2u);
            CheckReport s;
            checkStructure(*back, "part", s);
            EXPECT_TRUE(s.ok()) << (s.problems.empty() ? "" : s.problems.front());
        }
    }
    // Bodies swapped: the comparison with the single-part bytes notices.
    CheckReport swapped;
    // The image is unchanged; only the expected bytes change places, so each part is compared with
    // the other's.
    checkMultiPartImage(bytes, {singles[1], singles[0]}, "swapped", swapped, false);
    EXPECT_TRUE(mentions(swapped, "does not read back as the part"));
}

TEST(Flights, LoopSmoothlyAndStartAtTheirFirstKey) {
    FlightPlan plan;
    plan.points = {Vec(0, 10, 0), Vec(100, 20, 0), Vec(100, 10, 100), Vec(0, 30, 100)};
    plan.duration = 20.0f;
    std::unique_ptr<KVFlightController> fc(flight(plan));
    EXPECT_EQ(fc->mode, KVFlightController::Playback);
    const std::size_t n = fc->position.keyCount();
    // The flight has many more keys than the four points given. The check also makes sure that
    // keys 0 and n - 1 exist before they are read below.
    ASSERT_GT(n, 8u);
    // The rotations are read below with the count of the positions, so the two counts must agree.
    ASSERT_EQ(fc->rotation.keyCount(), n);
    // The last key lies where the first does and falls exactly at the duration, 20 here, so
    // playback can start over without a jump.
    const Point first = fc->position.keyAt(0)->value, last = fc->position.keyAt(n - 1)->value;
    EXPECT_NEAR(first.x, last.x, 1e-3);
    EXPECT_NEAR(first.y, last.y, 1e-3);
    EXPECT_NEAR(first.z, last.z, 1e-3);
    EXPECT_FLOAT_EQ(fc->position.keyAt(n - 1)->time, plan.duration);
    // The controller already holds its first position before anything has been played.
    EXPECT_EQ(fc->position.value, first);
    // For unit quaternions the dot product is the cosine of half the angle between them, so a
    // value above 0.9 also keeps each step below about 52 degrees.
    for (std::size_t i = 1; i < n; ++i) {
        // Neighbouring rotations lie in one hemisphere, so the interpolation takes the short way.
        EXPECT_GT(dot(fc->rotation.keyAt(i - 1)->value, fc->rotation.keyAt(i)->value), 0.9) << i;
    }
}

TEST(ShippedWorlds, BuiltInWorldIsRepeatableAndPassesItsCheck) {
    registerGameClasses();
    // Two separate builds must agree byte for byte, so anything that differs from one build to the
    // next, such as an unseeded random number, would show up here.
    const Bytes a = streamBytes(*buildMeadow());
    const Bytes b = streamBytes(*buildMeadow());
    EXPECT_EQ(a, b);
    CheckReport r;
    checkStreamImage(a, "built-in", r);
    EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems.front());
}

TEST(ShippedWorlds, GameLevelHasWhatTheGameLooksFor) {
    registerGameClasses();
    GameLevel level = buildGameLevel();
    for (KVScene* part : {level.day.get(), level.storm.get()}) {
        CheckReport r;
        checkGameLevel(*part, "level", r);
        EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems.front());
    }
    // Later levels are harder: every flock of part two is larger than its counterpart in part one.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_GT(static_cast<KVFlock*>(level.storm->worker.flocks(i))->boidCount,
                  static_cast<KVFlock*>(level.day->worker.flocks(i))->boidCount);

    struct Case {
        const char* what;
        // All cases share one level, so a case has to put back exactly what it changed. The last
        // has no undo, which works only because nothing follows it; a case added after it would
        // need one there.
        std::function<void(KVScene&)> damage, undo;
        const char* expected;
    };
    // An undo sees the damaged level: the creature has to be looked up as Zorbot to get its old
    // name back, and the player's controller is restored from the camera, which holds the same one
    // in the intact level.
    const Case cases[] = {
        {"rocket template renamed", [](KVScene& s) { s.worker.projectile->name = "Bumper"; },
         [](KVScene& s) { s.worker.projectile->name = "Bouncer"; }, "no rocket template named Bouncer"},
        {"creature the flock names is missing",
         [](KVScene& s) { s.worker.findObject(KitString("Zorbit"))->name = "Zorbot"; },
         [](KVScene& s) { s.worker.findObject(KitString("Zorbot"))->name = "Zorbit"; }, "not in the scene"},
        {"creature that cannot be hit",
         [](KVScene& s) { s.worker.findObject(KitString("Zibbet"))->hitFlags = 0; },
         [](KVScene& s) { s.worker.findObject(KitString("Zibbet"))->hitFlags = KVObject::kTarget; }, "is no target"},
        {"player steering another controller", [](KVScene& s) { s.worker.playerController = nullptr; },
         [](KVScene& s) { s.worker.playerController = static_cast<KVFlightController*>(s.worker.camera->controller); },
         "player's controller"},
        {"no countdown bar", [](KVScene& s) { s.worker.timerBar = nullptr; }, nullptr, "no countdown bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(*level.day);
        CheckReport r;
        checkGameLevel(*level.day, "level", r);
        EXPECT_TRUE(mentions(r, c.expected)) << (r.problems.empty() ? "no problem found" : r.problems.front());
        // A case without an undo leaves the function empty, and calling an empty one would throw.
        if (c.undo) c.undo(*level.day);
    }
}
