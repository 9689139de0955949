// What playing a world may make from it: creatures and their copies over all flocks, projectiles,
// the depth a running tree may reach; and a renderer start that fails refuses the world.
#include <gtest/gtest.h>

#include <cmath>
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
#include "engine/scene/SceneClasses.h"
#include "kit/KitErrors.h"

using namespace worldtest;

namespace {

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
            EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);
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
    EXPECT_THROW(w.restartFlock(5.0f), RWxalloc);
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
            EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);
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
            EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);
        }
    }
    w.clear();
    addTemplate(0, KVObject::kProjectile | KVObject::kTarget);
    addFlock(most + 1);
    EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);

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
    EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);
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
            EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);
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
    EXPECT_THROW(w.startFlocks(0.0f), RWxalloc);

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
