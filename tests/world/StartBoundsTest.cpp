// What playing a world may make from it: creatures and their copies over all flocks, projectiles,
// the depth a running tree may reach; and a renderer start that fails refuses the world.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/SceneClasses.h"
#include "kit/KitErrors.h"
#include "tests/support/Refusals.h"

using namespace worldtest;

namespace {

KVFog* fogOf(const Point& colour, float start, float end) {
    auto* f = new KVFog("fog");
    f->colour = colour;
    f->start = start;
    f->end = end;
    return f;
}

class StartBoundsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerSceneClasses();
        registerGameClasses();
    }

    // A flock of `count` creatures cloned from a copy of the object named "zib".
    KVFlock* addFlock(std::int32_t count, std::int32_t gameFlag = 1) {
        auto* f = new KVFlock(("swarm" + std::to_string(w.flocks.entries()) + "*zib").c_str());
        f->boidCount = count;
        f->spacing = 2.0f;
        f->speed = 1.0f;
        f->gameFlag = gameFlag;
        w.addNode(f, nullptr);
        return f;
    }
    KVObject* addTemplate(int keys = 0, std::uint32_t hitFlags = 0) {
        KVObject* zib = triangleObject("zib");
        zib->hitFlags = hitFlags;
        if (keys > 0) {
            zib->controller = new KVTransformController;
            for (int k = 0; k < keys; ++k) zib->controller->addPositionKey(Point(), 0.1f * k);
        }
        w.addNode(zib, nullptr);
        return zib;
    }
    std::size_t creatures() const {
        std::size_t n = 0;
        for (RWCollectable* e : w.flocks) n += static_cast<KVFlock*>(e)->childCount();
        return n;
    }
    // The current camera at the origin, looking down -z with a field of view of 60 degrees and its
    // near plane 1 unit away.
    KVCamera* addCamera() {
        KVCamera* camera = cameraOf("cam", 60.0f, 1000.0f);
        camera->nearDistance = 1.0f;
        w.addNode(camera, nullptr);
        w.setCamera(camera);
        return camera;
    }
    // A chain of `levels` nodes below the root; returns the deepest.
    KVNode* chain(std::size_t levels) {
        KVNode* above = &w.root;
        for (std::size_t i = 0; i < levels; ++i) {
            auto* n = new KVNode(("c" + std::to_string(i)).c_str());
            above->addChild(n);
            above = n;
        }
        return above;
    }

    KVWorker w;
};

// kMaxCreatures over all flocks that spawn; a flock that is not played makes none.
TEST_F(StartBoundsTest, CreaturesOverAllFlocksStayWithinTheBound) {
    struct Case {
        std::vector<std::int32_t> counts;
        std::vector<std::int32_t> played;
        bool starts;
    };
    const std::int32_t most = static_cast<std::int32_t>(KVWorker::kMaxCreatures);
    const Case cases[] = {
        {{most}, {1}, true},
        {{most + 1}, {1}, false},
        {{most / 2, most / 2}, {1, 1}, true},
        {{most / 2, most / 2 + 1}, {1, 1}, false},
        {{most, most, most}, {0, 1, 0}, true},
        {{4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096}, {1, 1, 1, 1, 1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.counts.size()) + " flocks, the first of " + std::to_string(c.counts[0]));
        w.clear();
        addTemplate();
        for (std::size_t i = 0; i < c.counts.size(); ++i) addFlock(c.counts[i], c.played[i]);
        if (c.starts) {
            EXPECT_NO_THROW(w.startFlocks(0.0f));
        } else {
            EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Creatures);
        }
        EXPECT_LE(creatures(), KVWorker::kMaxCreatures);
    }
}

// A restart replaces the flock's creatures and its share of the bound; a flock that did not spawn
// at the start counts on top of those that did.
TEST_F(StartBoundsTest, ARestartReplacesTheFlocksShare) {
    addTemplate();
    const std::int32_t each = static_cast<std::int32_t>(KVWorker::kMaxCreatures * 3 / 4);
    KVFlock* resting = addFlock(each, 0);
    KVFlock* played = addFlock(each, 1);
    w.startFlocks(0.0f);
    EXPECT_EQ(played->childCount(), static_cast<std::size_t>(each));
    w.flockIndex = 1;
    for (int round = 0; round < 3; ++round) EXPECT_NO_THROW(w.restartFlock(1.0f + round));
    EXPECT_EQ(creatures(), static_cast<std::size_t>(each));
    w.flockIndex = 0;
    EXPECT_EQ(refusalOf([&] { w.restartFlock(5.0f); }), RefusalReason::Creatures);
    EXPECT_EQ(resting->childCount(), 0u);
}

// Every copied key (and node, face, entry) of the template counts for every creature.
TEST_F(StartBoundsTest, CopiesOfTheTemplateStayWithinTheBound) {
    struct Case {
        std::int32_t creatures;
        int keys;
        bool starts;
    };
    const Case cases[] = {{256, 100, true}, {256, 2000, false}, {16, 10000, true}, {32, 10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.creatures) + " creatures of " + std::to_string(c.keys) + " keys");
        w.clear();
        addTemplate(c.keys);
        addFlock(c.creatures);
        if (c.starts) {
            EXPECT_NO_THROW(w.startFlocks(0.0f));
            EXPECT_EQ(creatures(), static_cast<std::size_t>(c.creatures));
        } else {
            EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Copies);
            EXPECT_EQ(creatures(), 0u);
        }
    }
    // One creature: its node, its face and its copied keys.
    KVObject* zib = triangleObject("z");
    zib->controller = new KVTransformController;
    zib->controller->addPositionKey(Point(), 1.0f);
    zib->addChild(new KVNode("tail"));
    EXPECT_EQ(KVWorker::cloneCost(zib).units, 2 * KVWorker::kNodeUnits + 1 + 1);
    delete zib;
}

// Each projectile tests every target every frame: a world starts with at most kMaxProjectiles
// of them, creatures included, and the gun does not fire while that many fly.
TEST_F(StartBoundsTest, ProjectilesStayWithinTheBound) {
    const auto most = static_cast<std::int32_t>(KVWorker::kMaxProjectiles);
    for (std::int32_t stored : {most, most + 1}) {
        SCOPED_TRACE(std::to_string(stored) + " stored projectiles");
        w.clear();
        for (std::int32_t i = 0; i < stored; ++i) {
            KVObject* o = triangleObject("p");
            o->hitFlags = KVObject::kProjectile;
            w.addNode(o, nullptr);
        }
        if (stored <= most) {
            EXPECT_NO_THROW(w.startFlocks(0.0f));
        } else {
            EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Projectiles);
        }
    }
    w.clear();
    addTemplate(0, KVObject::kProjectile | KVObject::kTarget);
    addFlock(most + 1);
    EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Projectiles);

    w.clear();
    auto* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 1000.0f);
    rocket->hitFlags = KVObject::kProjectile;
    w.templates.insert(rocket);
    w.selectProjectile("Bouncer");
    for (int shot = 0; shot < most + 10; ++shot) w.fire(0.1f * shot);
    EXPECT_EQ(w.projectileCount(), KVWorker::kMaxProjectiles);
    // A projectile that would cost more than a shot may is never fired.
    for (int i = 0; i < 2000; ++i) rocket->addChild(new KVNode("spike"));
    w.update(2000.0f);  // the rockets are gone
    EXPECT_EQ(w.projectileCount(), 0u);
    w.fire(2001.0f);
    EXPECT_EQ(w.projectileCount(), 0u);
}

// A borrowed template that holds its own flock would put every creature made before into the next
// clone: the flock makes none.
TEST_F(StartBoundsTest, ATemplateThatHoldsItsFlockMakesNoCreatures) {
    KVObject* holder = triangleObject("holder");
    w.addNode(holder, nullptr);
    auto* inner = new KVFlock("inner");
    inner->boidCount = 20;
    inner->spacing = 1.0f;
    inner->setTemplate(holder, 0);
    w.addNode(inner, holder);
    w.selectFlock(0);
    w.restartFlock(0.0f);
    EXPECT_EQ(inner->childCount(), 0u);
    EXPECT_EQ(w.root.childCount(), 1u);
}

// The tree of a running scene reaches at most kMaxRunningDepth levels: a node added deeper hangs
// from the root, a template found by name whose clones would reach deeper is not taken.
TEST_F(StartBoundsTest, RunningTreesStayWithinTheDepthBound) {
    KVNode* bottom = chain(KVNode::kMaxRunningDepth - 2);  // the root is level 1
    auto* leaf = new KVNode("leaf");
    w.addNode(leaf, bottom);
    EXPECT_EQ(leaf->parent, bottom);  // level kMaxRunningDepth: still within
    auto* twig = new KVNode("twig");
    twig->addChild(new KVNode("bud"));
    w.addNode(twig, bottom);
    EXPECT_EQ(twig->parent, &w.root);

    KVObject* tall = triangleObject("zib");
    KVNode* at = tall;
    for (int i = 0; i < 40; ++i) {
        auto* n = new KVNode("part");
        at->addChild(n);
        at = n;
    }
    w.addNode(tall, nullptr);
    auto* deepFlock = new KVFlock("deep*zib");
    deepFlock->boidCount = 2;
    w.addNode(deepFlock, chain(100)->parent);  // level 101
    auto* shallowFlock = new KVFlock("shallow*zib");
    shallowFlock->boidCount = 2;
    w.addNode(shallowFlock, nullptr);
    w.startFlocks(0.0f);
    EXPECT_EQ(deepFlock->boidTemplate, nullptr);
    EXPECT_EQ(deepFlock->childCount(), 0u);
    EXPECT_NE(shallowFlock->boidTemplate, nullptr);
    EXPECT_EQ(shallowFlock->childCount(), 2u);
}

// A template counts toward the levels a node brings into the tree only where its clones hang: a
// flock's creatures hang one level below the flock, a rocket's explosions hang from the camera or
// the root (checked there when they are placed), so a deep explosion leaves a rocket where it goes.
TEST_F(StartBoundsTest, TheTemplatesANodeHoldsCountWhereTheirClonesHang) {
    struct Case {
        const char* holder;
        int templateLevels;
        bool staysAtTheBottom;
    };
    const Case cases[] = {{"flock", 1, false}, {"rocket", 1, true}, {"rocket", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.holder) + ", template " + std::to_string(c.templateLevels) + " levels");
        w.clear();
        KVNode* bottom = chain(KVNode::kMaxRunningDepth - 2);  // a node below it is at the last level
        KVObject* templ = triangleObject("part");
        KVNode* at = templ;
        for (int i = 1; i < c.templateLevels; ++i) {
            auto* n = new KVNode("link");
            at->addChild(n);
            at = n;
        }
        KVNode* holder = nullptr;
        if (std::string(c.holder) == "flock") {
            auto* flock = new KVFlock("swarm");
            flock->setTemplate(templ, 1);
            holder = flock;
        } else {
            auto* rocket = new KVRocket("shot", nullptr, 20.0f, 1.0f);
            rocket->explosionTemplate = templ;
            holder = rocket;
        }
        w.addNode(holder, bottom);
        EXPECT_EQ(holder->parent, c.staysAtTheBottom ? bottom : &w.root);
    }
}

// A billboard below the old camera follows a camera change, unless it holds the new camera
// itself: it would hang below itself, and every walk over the tree would go round forever.
TEST_F(StartBoundsTest, ACameraChangeNeverHangsANodeBelowItself) {
    KVCamera* first = cameraOf("first");
    w.addNode(first, nullptr);
    auto* board = new KVNode("board");
    board->controller = new KVBillboardController;
    w.addNode(board, first);
    KVCamera* riding = cameraOf("riding");
    w.addNode(riding, board);
    w.setCamera(first);
    w.setCamera(riding);
    EXPECT_EQ(board->parent, first);
    EXPECT_EQ(riding->childCount(), 0u);
    w.update(1.0f);
}

// The deep copy of a template found by name copies the templates of the flocks in it: copies of
// one large object held by many flocks are counted before they are made.
TEST_F(StartBoundsTest, TheCopyOfATemplateFoundByNameIsCounted) {
    addFlock(2);  // started before the flocks in the template drop what they borrow
    KVObject* big = triangleObject("big");
    for (int i = 0; i < 200; ++i) big->addChild(new KVNode("piece"));
    w.addNode(big, nullptr);
    KVObject* zib = triangleObject("zib");
    for (int i = 0; i < 200; ++i) {
        auto* f = new KVFlock("holder");
        f->setTemplate(big, 0);
        f->gameFlag = 0;
        zib->addChild(f);
    }
    w.addNode(zib, nullptr);
    EXPECT_GT(KVWorker::copyUnits(zib), KVWorker::kMaxCloneUnits);
    EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Copies);
}

// A start that fails refuses the world: the renderer frees it, starts on the empty scene and
// says so; nothing leaves start.
TEST_F(StartBoundsTest, ARendererStartThatFailsRefusesTheWorld) {
    clearGlFunctions();
    SceneRenderer r;
    KVWorker& content = r.scene.worker;
    KVObject* zib = triangleObject("zib");
    content.addNode(zib, nullptr);
    auto* f = new KVFlock("swarm*zib");
    f->boidCount = static_cast<std::int32_t>(KVWorker::kMaxCreatures) + 1;
    content.addNode(f, nullptr);
    EXPECT_EQ(r.start(64, 48), 0);
    EXPECT_EQ(content.root.childCount(), 0u);
    EXPECT_TRUE(content.flocks.isEmpty());
    r.drawFrame(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    content.addNode(triangleObject("fine"), nullptr);
    EXPECT_EQ(r.start(64, 48), 1);
    EXPECT_EQ(content.root.childCount(), 1u);
}

}  // namespace

namespace {

// The copies that flocks take of objects found by name count together: as many as fit within
// kMaxCopyUnits start, one more refuses the world. A rocket in a template brings a copy of its
// explosion along, and that counts too.
TEST_F(StartBoundsTest, TemplateCopiesCountOverAllFlocks) {
    struct Case {
        int flocks;
        int templateNodes;   // nodes below the template
        int explosionNodes;  // nodes of a rocket's explosion inside the template (0: no rocket)
        bool starts;
    };
    const Case cases[] = {{3, 2000, 0, true}, {5, 2000, 0, false}, {2, 500, 3000, true}, {3, 500, 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flocks) + " flocks, " + std::to_string(c.templateNodes) + " + " +
                     std::to_string(c.explosionNodes) + " nodes");
        w.clear();
        KVObject* zib = addTemplate();
        for (int i = 0; i < c.templateNodes; ++i) zib->addChild(new KVNode("piece"));
        if (c.explosionNodes > 0) {
            auto* rocket = new KVRocket("gun", nullptr, 20.0f, 1.0f);
            rocket->explosionTemplate = triangleObject("bang");
            for (int i = 0; i < c.explosionNodes; ++i) rocket->explosionTemplate->addChild(new KVNode("spark"));
            zib->addChild(rocket);
        }
        for (int i = 0; i < c.flocks; ++i) addFlock(4, 0);
        if (c.starts) {
            EXPECT_NO_THROW(w.startFlocks(0.0f));
        } else {
            EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::Copies);
        }
    }
}

// A frame's work: a world past kMaxFrameUnits is refused at its start, and the gun does not fire a
// shot whose tests of the targets would take the frame past it.
TEST_F(StartBoundsTest, AFramesWorkStaysWithinTheBound) {
    // One target of n faces (a fan), at the origin.
    const auto target = [this](int faces) {
        KVObject* o = triangleObject("target", 100.0f);
        o->faces->clearAndDestroy();
        o->mesh->allocate(faces + 2, false);
        o->vertexCount = faces + 2;
        for (int i = 1; i < faces + 2; ++i) {
            o->mesh->positions[3 * i] = std::cos(0.001f * i);
            o->mesh->positions[3 * i + 1] = std::sin(0.001f * i);
        }
        for (int i = 1; i <= faces; ++i) {
            auto* f = new KVFace;
            f->vertexA = 0, f->vertexB = i, f->vertexC = i + 1;
            o->faces->insert(f);
        }
        o->evaluateMesh(0.0f);
        o->hitFlags = KVObject::kTarget;
        w.addNode(o, nullptr);
    };
    const auto units = static_cast<int>(KVWorker::kMaxFrameUnits);
    target(units + 1);
    EXPECT_EQ(refusalOf([&] { w.startFlocks(0.0f); }), RefusalReason::FrameWork);

    w.clear();
    target(units / 2 + 100);  // drawn once and tested by one rocket: past the bound
    auto* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 10.0f);
    rocket->hitFlags = KVObject::kProjectile;
    w.templates.insert(rocket);
    w.selectProjectile("Bouncer");
    EXPECT_NO_THROW(w.startFlocks(0.0f));
    w.fire(0.5f);
    EXPECT_EQ(w.projectileCount(), 0u);

    w.clear();
    target(units / 4);
    rocket = new KVRocket("Bouncer", nullptr, 20.0f, 10.0f);
    rocket->hitFlags = KVObject::kProjectile;
    w.templates.insert(rocket);
    w.selectProjectile("Bouncer");
    w.startFlocks(0.0f);
    for (int shot = 0; shot < 4; ++shot) w.fire(0.5f * shot);
    EXPECT_EQ(w.projectileCount(), 2u);
    EXPECT_LE(w.frameWork().units(), KVWorker::kMaxFrameUnits);
}

}  // namespace

namespace {

// Gives o (an object without geometry) `quads` quads 40 units wide that face the origin from 2
// units down -z on: each of their faces covers the whole view of a camera there.
void makeWall(KVObject* o, int quads) {
    auto* mesh = new KVMesh;
    mesh->allocate(4 * quads, false);
    const float corners[4][2] = {{-20.0f, -20.0f}, {20.0f, -20.0f}, {20.0f, 20.0f}, {-20.0f, 20.0f}};
    for (int q = 0; q < quads; ++q)
        for (int k = 0; k < 4; ++k) {
            float* p = mesh->positions + 3 * (4 * q + k);
            p[0] = corners[k][0], p[1] = corners[k][1], p[2] = -2.0f - 0.01f * static_cast<float>(q);
        }
    o->mesh = mesh;
    o->vertexCount = 4 * quads;
    o->faces = new RWOrdered;
    for (int q = 0; q < quads; ++q)
        for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            auto* f = new KVFace;
            f->vertexA = 4 * q + t[0], f->vertexB = 4 * q + t[1], f->vertexC = 4 * q + t[2];
            o->faces->insert(f);
        }
    o->visibility.value = 1.0f;
    o->evaluateMesh(0.0f);
}

// The gun does not fire a shot whose rocket, leaving the eye, would cover more of the view than a
// frame may; a small one flies.
TEST_F(StartBoundsTest, TheGunDoesNotFireAShotThatCoversTooMuch) {
    for (int quads : {1, 100}) {
        SCOPED_TRACE(std::to_string(quads) + " quads before the rocket");
        w.clear();
        addCamera();
        auto* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 10.0f);
        makeWall(rocket, quads);
        rocket->hitFlags = KVObject::kProjectile;
        w.templates.insert(rocket);
        w.selectProjectile("Bouncer");
        w.startFlocks(0.0f);
        EXPECT_GE(w.fillEstimate().views.at(0).shot, 2.0 * quads);
        w.fire(0.5f);
        EXPECT_EQ(w.projectileCount(), quads == 1 ? 1u : 0u);
    }
}

// A swarm spawned after the start counts then: one that covers too much refuses the world at the
// spawn, as the creature bounds do.
TEST_F(StartBoundsTest, ALaterSwarmThatCoversTooMuchRefusesTheWorld) {
    for (std::int32_t count : {20, 120}) {
        SCOPED_TRACE(std::to_string(count) + " creatures");
        w.clear();
        addCamera();
        auto* zib = new KVObject("zib");
        makeWall(zib, 1);
        w.addNode(zib, nullptr);
        KVFlock* resting = addFlock(count, 0);
        resting->spacing = 0.01f;  // the creatures crowd round the eye
        EXPECT_NO_THROW(w.startFlocks(0.0f));
        w.selectFlock(0);
        if (count == 20) {
            EXPECT_NO_THROW(w.restartFlock(1.0f));
            EXPECT_GE(w.fillEstimate().screens(), 2.0 * count);
        } else {
            EXPECT_EQ(refusalOf([&] { w.restartFlock(1.0f); }), RefusalReason::ScreenFill);
        }
    }
}

// A camera that can become current or a fog the world can select that cannot show a view refuses
// the world at its start; values at the edges of what can show one start.
TEST_F(StartBoundsTest, CamerasAndFogsThatCannotDrawAreRefused) {
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        const char* what;
        std::function<void(KVScene&, KVCamera&)> spoil;
        bool starts;
    };
    const Case cases[] = {
        {"as made", [](KVScene&, KVCamera&) {}, true},
        {"a field of view of 179.9 degrees", [](KVScene&, KVCamera& c) { c.fieldOfView = 179.9f; }, true},
        {"a near plane a millionth away, the far plane just beyond",
         [](KVScene&, KVCamera& c) { c.nearDistance = 1e-6f, c.farDistance = 2e-6f; }, true},
        {"a field of view of no number", [nan](KVScene&, KVCamera& c) { c.fieldOfView = nan; }, false},
        {"a field of view of 0", [](KVScene&, KVCamera& c) { c.fieldOfView = 0.0f; }, false},
        {"a field of view of 180", [](KVScene&, KVCamera& c) { c.fieldOfView = 180.0f; }, false},
        {"a field of view of -30", [](KVScene&, KVCamera& c) { c.fieldOfView = -30.0f; }, false},
        {"a near plane at the eye", [](KVScene&, KVCamera& c) { c.nearDistance = 0.0f; }, false},
        {"a near plane behind the eye", [](KVScene&, KVCamera& c) { c.nearDistance = -1.0f; }, false},
        {"a far plane of no number", [nan](KVScene&, KVCamera& c) { c.farDistance = nan; }, false},
        {"a far plane at infinity", [inf](KVScene&, KVCamera& c) { c.farDistance = inf; }, false},
        {"a far plane on the near one", [](KVScene&, KVCamera& c) { c.farDistance = c.nearDistance; }, false},
        {"a camera of the list, not current",
         [nan](KVScene& s, KVCamera&) {
             KVCamera* other = cameraOf("other");
             other->fieldOfView = nan;
             s.worker.addNode(other, nullptr);
         },
         false},
        {"a camera in a swarm's creature",
         [](KVScene& s, KVCamera&) {
             KVObject* zib = triangleObject("zib");
             KVCamera* rider = cameraOf("rider");
             rider->nearDistance = -1.0f;
             zib->addChild(rider);
             auto* f = new KVFlock("swarm");
             f->setTemplate(zib, 1);
             f->gameFlag = 0;
             s.worker.addNode(f, nullptr);
         },
         false},
        {"a fog colour of no number", [nan](KVScene& s, KVCamera&) { s.fogs.insert(fogOf(Point(nan, 0, 0), 0, 1)); },
         false},
        {"a fog start at infinity", [inf](KVScene& s, KVCamera&) { s.fogs.insert(fogOf(Point(), inf, 1)); }, false},
        {"a fog end of no number", [nan](KVScene& s, KVCamera&) { s.fogs.insert(fogOf(Point(), 0, nan)); }, false},
        {"the current fog's density of no number", [nan](KVScene& s, KVCamera&) { s.fogStart = nan; }, false},
    };
    clearGlFunctions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRenderer r;
        KVCamera* camera = cameraOf("cam");
        r.scene.worker.addNode(camera, nullptr);
        r.scene.worker.setCamera(camera);
        r.scene.worker.addNode(triangleObject("tri"), nullptr);
        r.scene.fogs.insert(fogOf(Point(0.5f, 0.5f, 0.5f), 10.0f, 100.0f));
        c.spoil(r.scene, *camera);
        EXPECT_EQ(r.start(64, 48), c.starts ? 1 : 0);
        if (!c.starts) {
            EXPECT_EQ(r.scene.worker.root.childCount(), 0u);
            ASSERT_TRUE(r.lastRefusal.has_value());
            EXPECT_EQ(r.lastRefusal->reason(), RefusalReason::View);
        }
        r.releaseScene();
    }
}

}  // namespace
