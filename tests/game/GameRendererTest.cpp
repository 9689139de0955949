// The game objects together with the renderer: the flags they raise, the countdown they start,
// the nodes they move and add, and the fog they select.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GameTestUtil.h"
#include "GlRecorder.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVOpenGLTexture.h"

using namespace gametest;

namespace {

Matrix translation(const Point& p) {
    Matrix m;
    m.setTranslation(p);
    return m;
}

// Compares addresses and never reads through p, so a test may still ask about an object that
// worker.update has already taken out of the tree.
bool listed(const RWOrdered& list, const RWCollectable* p) {
    for (RWCollectable* e : list)
        if (e == p) return true;
    return false;
}

// An object counts as present when any one of the six lists holds it. The callers don't depend on
// which list an object's draw kind sorts it into.
bool inAnyList(const KVWorker& w, const RWCollectable* p) {
    return listed(w.opaqueObjects, p) || listed(w.alphaTestedObjects, p) || listed(w.blendedObjects, p) ||
           listed(w.cameras, p) || listed(w.lights, p) || listed(w.flocks, p);
}

// Looks at direct children only, again by address; a grandchild gives false.
bool isChild(const KVNode& parent, const KVNode* child) {
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (parent.childAt(i) == child) return true;
    return false;
}

// The fixture wires a real scene to recorded GL calls. The class registration is done once for the
// suite, while the recorder, renderer and scene are new for each test. Tests read the outcome from
// the renderer's fields won, timedOut, exploded and explosionDistance, and set them back by hand
// when they need to see a second event.
class GameRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerGameClasses(); }
    void SetUp() override { gl.install(glTable); }
    // The table is global, so the recorder's entries must not outlast the test that owns the
    // recorder. The renderer member is destroyed after this, when the table is already back to its
    // default.
    void TearDown() override { glTable = GlFunctionTable(); }

    // A played flock of n creatures under the scene root, its creatures registered.
    KVFlock* addFlock(std::int32_t n) {
        // The flock joins the worker before its creatures are spawned, so each creature's subtree
        // is registered separately afterwards. Without that step the creatures could be children
        // of the flock and yet be missing from the worker's lists.
        KVFlock* flock = flockOf(n);
        worker.addNode(flock, nullptr);
        flock->spawn(0.0f);
        flock->reset(0.0f);
        for (std::size_t i = 0; i < flock->childCount(); ++i) worker.registerTree(flock->childAt(i));
        return flock;
    }
    // A rocket under the root, launched, placed so that it hits an object at `at`.
    KVRocket* addRocket(const Point& at, KVObject* explosion = nullptr) { return addRocketTo(worker, at, explosion); }
    // Static and given its worker, so that a test with its own renderer can use it too. The second
    // number is the lifetime: launched at 1 with lifetime 10, the rocket gets endTime 11.
    static KVRocket* addRocketTo(KVWorker& w, const Point& at, KVObject* explosion = nullptr) {
        KVRocket* rocket = new KVRocket(KitString("shot"), nullptr, 20.0f, 10.0f);
        rocket->explosionTemplate = explosion;
        rocket->hitFlags = KVObject::kProjectile;
        w.addNode(rocket, nullptr);
        rocket->launch(nullptr, 1.0f);
        // Radius and centre are set after launch, so the placement holds whatever launch did with
        // them. The centre is 0.5 above `at`, well inside the radius of 2 that makeTarget gives an
        // object there.
        rocket->radius = 0.5f;
        rocket->worldCentre = Point(at.x, at.y + 0.5f, at.z);
        return rocket;
    }
    // Makes an object hittable without running an update: the flag, the matrix, the world centre
    // and the radius are written directly. The object must already have a controller. Elements 12
    // to 14 of the matrix are its translation, so the centre agrees with the matrix.
    static void makeTarget(KVObject* o, const Matrix& m) {
        o->hitFlags = KVObject::kTarget;
        o->controller->matrix = m;
        o->worldCentre = Point(m.m[12], m.m[13], m.m[14]);
        o->radius = 2.0f;
    }

    GlRecorder gl;
    SceneRenderer renderer;
    KVWorker& worker = renderer.scene.worker;
};

TEST_F(GameRendererTest, EmptyPlayedFlockRaisesWonOnce) {
    KVFlock* flock = flockOf(0);
    worker.addNode(flock, nullptr);
    KVFlock* idle = flockOf(0, 2.0f, "idle");
    // Both flocks are empty, so the game flag is the one difference under test.
    idle->gameFlag = 0;
    worker.addNode(idle, nullptr);
    EXPECT_EQ(idle->update(1.0f, Matrix()), 1);
    EXPECT_EQ(renderer.won, 0);  // a flock that is not played never raises anything
    EXPECT_EQ(flock->update(1.0f, Matrix()), 1);
    EXPECT_EQ(renderer.won, 1);
    // The update that raises won also clears the flock's own flag. That is why the second update
    // below, with the flock still empty, leaves won at 0.
    EXPECT_EQ(flock->gameFlag, 0);
    renderer.won = 0;
    flock->update(2.0f, Matrix());
    EXPECT_EQ(renderer.won, 0);
    EXPECT_EQ(renderer.timedOut, 0);
}

// The hit itself doesn't declare the win. It moves the creature from the flock to the root, which
// takes the flock from one child to none, and the flock notices this when it is next updated.
TEST_F(GameRendererTest, HittingTheLastCreatureWinsAtTheNextUpdate) {
    KVFlock* flock = addFlock(1);
    KVObject* creature = static_cast<KVObject*>(flock->childAt(0));
    makeTarget(creature, translation(Point(5, 0, 0)));
    KVRocket* rocket = addRocket(Point(5, 0, 0));
    worker.collide(2.0f);
    // An endTime of 0 marks the rocket as finished; it is not removed here but by a later worker
    // update, whose time is past 0.
    EXPECT_EQ(rocket->endTime, 0.0f);
    EXPECT_EQ(flock->childCount(), 0u);
    EXPECT_EQ(creature->parent, &worker.root);
    EXPECT_EQ(worker.root.childAt(worker.root.childCount() - 1), creature);  // appended at the end
    EXPECT_EQ(renderer.won, 0);
    flock->update(2.1f, Matrix());
    EXPECT_EQ(renderer.won, 1);
    EXPECT_EQ(renderer.exploded, 0);  // no explosion template
}

TEST_F(GameRendererTest, TimedOutOnEveryFrameAfterTheLimitUntilRestarted) {
    KVFlock* flock = addFlock(2);
    flock->timeLimit = 30.0f;
    // Restarts the flock at time 0 with the new limit, so the limit falls at exactly 30. The
    // update at 30 must still pass; only a later time, such as 30.01, is over it.
    flock->reset(0.0f);
    flock->update(30.0f, Matrix());
    EXPECT_EQ(renderer.timedOut, 0);
    // Taken after the last update within the limit. The comparison below has a tolerance of zero,
    // so a timed-out flock must not move its creatures at all.
    const Point before = boidOf(flock->childAt(0))->position.value;
    for (float t : {30.01f, 31.0f}) {
        // The flag is lowered before each update, which shows that every late frame raises it
        // again and not just the first one.
        renderer.timedOut = 0;
        flock->update(t, Matrix());
        EXPECT_EQ(renderer.timedOut, 1) << t;
        expectNear(boidOf(flock->childAt(0))->position.value, before, 0.0f, "frozen");
    }
    renderer.timedOut = 0;
    worker.flockIndex = 0;
    // The restart moves the limit to 40 + 30 = 70, so the update at 41 is in time again, and the
    // flock still has both creatures.
    worker.restartFlock(40.0f);
    flock->update(41.0f, Matrix());
    EXPECT_EQ(renderer.timedOut, 0);
    EXPECT_EQ(flock->childCount(), 2u);
}

TEST_F(GameRendererTest, ResetStartsTheCountdownOfThePlayedFlock) {
    KVTimerBarController bar;
    // The worker gets a plain pointer to a local variable. The worker belongs to the fixture and
    // outlives the bar, so the pointer has to be cleared before the test returns.
    worker.timerBar = &bar;
    renderer.sceneTime = 5.0f;
    KVFlock* flock = flockOf(1);
    worker.addNode(flock, nullptr);  // the flock reaches the renderer through the world it hangs in
    flock->timeLimit = 20.0f;
    // A reset of a flock that isn't played must leave the bar alone, so its endTime stays 0.
    flock->gameFlag = 0;
    flock->reset(5.0f);
    EXPECT_FLOAT_EQ(bar.endTime, 0.0f);
    flock->gameFlag = 1;
    flock->reset(5.0f);
    EXPECT_FLOAT_EQ(bar.getDuration(), 20.0f);
    // The end is the reset time plus the limit, 5 + 20 = 25. At 15 there are 10 of the 20 seconds
    // left, which gives the bar the scale 0.5 checked below.
    EXPECT_FLOAT_EQ(bar.endTime, 25.0f);
    bar.update(15.0f, Matrix());
    EXPECT_FLOAT_EQ(bar.scale.value.x, 0.5f);
    worker.timerBar = nullptr;
}

// The explosion of a hit: where its parts go and what the renderer hears of it.
struct ExplosionCase {
    const char* what;
    bool withCamera;
    bool animatedTexture;
    // Seconds from the hit to the expected end of both the explosion and its debris. An animated
    // texture sets it by its running time, 3 frames of 0.5 giving 1.5; a plain one gives 2.
    float wantLife;
    float frameDuration = 0.5f;  // of the animated texture's three frames
};

class ExplosionTest : public GameRendererTest, public ::testing::WithParamInterface<ExplosionCase> {};

TEST_P(ExplosionTest, PlacesTheExplosionAndReportsIt) {
    const ExplosionCase& c = GetParam();
    KVCamera* camera = nullptr;
    if (c.withCamera) {
        camera = new KVCamera("eye");
        KVFlightController* player = new KVFlightController;
        // Ten units straight above the hit point, which is where the expected explosionDistance of
        // 10 comes from.
        player->position.value = Point(5, 10, 0);
        camera->controller = player;
        worker.addNode(camera, nullptr);
        worker.setCamera(camera);
        worker.playerController = player;
    }
    KVObject* boom = triangleObject("boom", 1.0f);
    boom->drawKind = 3;  // blended
    KVObject* debrisTemplate = triangleObject("debris", 1.0f);
    // The template's child is the part that has to come loose: its copy should end up under the
    // root and not under the copied explosion.
    boom->addChild(debrisTemplate);
    KVOpenGLTexture* texture = nullptr;
    if (c.animatedTexture) {
        KVOpenGLAnimatedTexture* a = new KVOpenGLAnimatedTexture;
        for (int i = 0; i < 3; ++i) {
            KVOpenGLTexture* frame = new KVOpenGLTexture;
            frame->sortKey = static_cast<float>(i);
            a->frames.insert(frame);
        }
        a->frameDuration = c.frameDuration;
        texture = a;
    } else {
        texture = new KVOpenGLTexture;
    }
    renderer.scene.textures.insert(texture);
    boom->textures.insert(texture);

    // Two creatures, so that one is left in the flock after the hit.
    KVFlock* flock = addFlock(2);
    KVObject* creature = static_cast<KVObject*>(flock->childAt(0));
    Matrix m;
    // The creature is turned about the y axis so that the debris has a rotation to take over; with
    // an unturned creature, debris that ignored it would pass as well.
    KVQuat(Point(0, 1, 0), 30.0f).toMatrix(m);
    m.setTranslation(Point(5, 0, 0));
    makeTarget(creature, m);
    KVRocket* rocket = addRocket(Point(5, 0, 0), boom);
    // Calls hit directly at time 3 rather than through collide, so the test covers what follows a
    // hit and not how one is found.
    ASSERT_EQ(rocket->hit(creature, 3.0f), 1);

    // The explosion is expected as the last child of the camera, or of the root when there is no
    // camera.
    KVNode* holder = camera ? static_cast<KVNode*>(camera) : &worker.root;
    ASSERT_GT(holder->childCount(), 0u);
    KVObject* e = dynamic_cast<KVObject*>(holder->childAt(holder->childCount() - 1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, KitString("boom"));
    EXPECT_NE(e, boom);
    EXPECT_TRUE(inAnyList(worker, e));
    EXPECT_FLOAT_EQ(e->startTime, 3.0f);
    EXPECT_FLOAT_EQ(e->endTime, 3.0f + c.wantLife);
    KVBillboardController* bb = dynamic_cast<KVBillboardController*>(e->controller);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->spherical, 1);
    // The position is the hit point itself even when the explosion hangs under the camera at (5,
    // 10, 0); it isn't turned into an offset from the camera.
    expectNear(bb->position.value, Point(5, 0, 0), 1e-6f, "explosion");
    // The debris left the explosion for the scene root: at the hit point, turned like the creature.
    EXPECT_EQ(e->childCount(), 0u);
    // Without a camera the explosion follows it under the root.
    KVObject* debris = nullptr;
    // Searched by name because its place among the root's children differs between the cases.
    for (std::size_t i = 0; i < worker.root.childCount(); ++i)
        if (worker.root.childAt(i)->name == KitString("debris")) debris = dynamic_cast<KVObject*>(worker.root.childAt(i));
    ASSERT_NE(debris, nullptr);
    EXPECT_EQ(debris->name, KitString("debris"));
    EXPECT_TRUE(inAnyList(worker, debris));
    ASSERT_NE(debris->controller, nullptr);
    EXPECT_EQ(debris->controller->classId(), KVTransformController::kClassId);
    expectNear(debris->controller->position.value, Point(5, 0, 0), 1e-6f, "debris");
    const KVQuat want(m);
    const KVQuat& got = debris->controller->rotation.value;
    // A quaternion and its negative describe the same rotation, so the test compares the absolute
    // value of their dot product with 1 instead of comparing the components.
    EXPECT_NEAR(std::fabs(got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w), 1.0, 1e-5);
    EXPECT_EQ(debris->twoSided, 1);
    EXPECT_FLOAT_EQ(debris->startTime, 3.0f);
    EXPECT_FLOAT_EQ(debris->endTime, 3.0f + c.wantLife);
    EXPECT_EQ(boom->childCount(), 1u);  // the template keeps its own part

    EXPECT_EQ(renderer.exploded, 1);
    if (c.withCamera) {
        EXPECT_FLOAT_EQ(renderer.explosionDistance, 10.0f);
    }
    // The wreck hangs from the root too, still in its list.
    EXPECT_EQ(creature->parent, &worker.root);
    EXPECT_TRUE(inAnyList(worker, creature));
}

// The last two cases test the cap on the lifetime. Three frames of 1e30 are far above it, and with
// NaN every ordered comparison is false, so the cap has to be written in a way that also catches
// that.
INSTANTIATE_TEST_SUITE_P(Explosions, ExplosionTest,
                         ::testing::Values(ExplosionCase{"under the camera, plain texture", true, false, 2.0f},
                                           ExplosionCase{"animated texture", true, true, 1.5f},
                                           ExplosionCase{"no camera: under the root", false, false, 2.0f},
                                           // Never longer than a rocket flies: no more than 63 alive.
                                           ExplosionCase{"a texture of ages", true, true, KVRocket::kMaxExplosionLifetime, 1e30f},
                                           ExplosionCase{"a texture whose duration is not a number", true, true,
                                                         KVRocket::kMaxExplosionLifetime, std::nanf("")}));

// An explosion hangs below the camera unless that would take the tree deeper than a running tree
// may go (a camera riding an explosion, cycled to while it lives): then it hangs from the root.
// One that would cost more than a shot may is not placed at all.
TEST_F(GameRendererTest, ExplosionsStayWithinTheRunningBounds) {
    KVNode* above = &worker.root;
    // The root is level 1, the links fill levels 2 up to one below the limit, and the camera takes
    // the limit itself. With a limit of 5, the links would be at 2, 3 and 4, the camera at 5, and
    // an explosion below it at 6, one too deep.
    for (std::uint32_t level = 2; level < KVNode::kMaxRunningDepth; ++level) {
        auto* n = new KVNode("link");
        above->addChild(n);
        above = n;
    }
    auto* camera = new KVCamera("deep");
    worker.addNode(camera, above);  // at the deepest level
    worker.setCamera(camera);
    KVObject* cheap = triangleObject("cheap", 1.0f);
    KVObject* dear = triangleObject("dear", 1.0f);
    // The many children make a copy of this template too costly, while its depth is no different
    // in kind from a template with a few parts.
    for (int i = 0; i < 200; ++i) dear->addChild(new KVNode("shard"));
    KVFlock* flock = addFlock(2);
    for (KVObject* boom : {cheap, dear}) {
        SCOPED_TRACE(boom->name.str());
        renderer.exploded = 0;
        // The first hit removes its creature from the flock, so the second round finds the other
        // creature at index 0.
        KVObject* creature = static_cast<KVObject*>(flock->childAt(0));
        makeTarget(creature, translation(Point(5, 0, 0)));
        KVRocket* rocket = addRocket(Point(5, 0, 0), boom);
        // Counted after the rocket was added, so the difference shows only what the hit puts under
        // the root.
        const std::size_t before = worker.root.childCount();
        // The hit succeeds in both rounds; refusing the explosion doesn't cancel the hit or keep
        // the creature in the flock.
        ASSERT_EQ(rocket->hit(creature, 3.0f), 1);
        EXPECT_EQ(camera->childCount(), 0u);
        const bool placed = boom == cheap;
        EXPECT_EQ(renderer.exploded, placed ? 1 : 0);
        // The wreck and, when placed, the explosion hang from the root.
        EXPECT_EQ(worker.root.childCount(), before + (placed ? 2u : 1u));
        // The rocket is still in the tree and points at the template, so the pointer is cleared
        // before the template is deleted.
        rocket->explosionTemplate = nullptr;
        delete boom;
    }
}

TEST_F(GameRendererTest, RocketsLiveTheirLifetimeThenLeaveTreeAndLists) {
    KVRocket* tmpl = new KVRocket(KitString("shot"), nullptr, 20.0f, 10.0f);
    worker.templates.insert(tmpl);
    worker.projectile = tmpl;
    // Firing launches a copy of the template at time 1. In the template endTime holds the
    // lifetime, 10; in the copy it holds the moment of the end, 1 + 10 = 11.
    worker.fire(1.0f);
    ASSERT_EQ(worker.root.childCount(), 1u);
    KVRocket* flying = dynamic_cast<KVRocket*>(worker.root.childAt(0));
    ASSERT_NE(flying, nullptr);
    EXPECT_TRUE(listed(worker.opaqueObjects, flying));
    EXPECT_FLOAT_EQ(flying->endTime, 11.0f);
    EXPECT_FLOAT_EQ(tmpl->endTime, 10.0f);  // the template keeps its lifetime
    // The end time itself still belongs to the rocket's life; it leaves only at a later time, here
    // 11.01.
    worker.update(11.0f);
    EXPECT_TRUE(isChild(worker.root, flying));
    worker.update(11.01f);
    EXPECT_EQ(worker.root.childCount(), 0u);
    EXPECT_TRUE(worker.opaqueObjects.isEmpty());

    // A rocket that hit ends at once; the wreck two seconds after the hit.
    KVFlock* flock = addFlock(1);
    KVObject* creature = static_cast<KVObject*>(flock->childAt(0));
    makeTarget(creature, translation(Point(5, 0, 0)));
    KVRocket* rocket = addRocket(Point(5, 0, 0));
    ASSERT_EQ(rocket->hit(creature, 20.0f), 1);
    worker.update(20.01f);
    EXPECT_FALSE(isChild(worker.root, rocket));
    EXPECT_FALSE(inAnyList(worker, rocket));
    EXPECT_TRUE(isChild(worker.root, creature));
    // The wreck was made at 20 and lasts until 22. As with the rocket, the exact end keeps it and
    // 22.01 removes it from both the tree and the lists.
    worker.update(22.0f);
    EXPECT_TRUE(isChild(worker.root, creature));
    worker.update(22.01f);
    EXPECT_FALSE(isChild(worker.root, creature));
    EXPECT_FALSE(inAnyList(worker, creature));
}

TEST_F(GameRendererTest, OnlyTheFirstOfTwoRocketsHitsACreature) {
    KVFlock* flock = addFlock(2);
    KVObject* creature = static_cast<KVObject*>(flock->childAt(0));
    makeTarget(creature, translation(Point(5, 0, 0)));
    // The explosion adds nodes to the lists while the collide stage walks them.
    KVObject* boom = triangleObject("boom", 1.0f);
    boom->addChild(triangleObject("debris", 1.0f));
    KVRocket* first = addRocket(Point(5, 0, 0), boom);
    KVRocket* second = addRocket(Point(5, 0, 0), triangleObject("boom", 1.0f));
    // Taken with both rockets and the creatures already listed. Finished rockets stay listed until
    // an update, so collide alone can only make the count grow here.
    const std::size_t before = worker.opaqueObjects.entries();
    worker.collide(4.0f);
    EXPECT_FLOAT_EQ(first->endTime, 0.0f);
    // The second rocket flies on as if nothing had happened: its end is still 1 + 10, and it keeps
    // its projectile flag, so it can hit something else later.
    EXPECT_FLOAT_EQ(second->endTime, 11.0f);
    EXPECT_EQ(second->hitFlags, KVObject::kProjectile);
    EXPECT_EQ(flock->childCount(), 1u);
    EXPECT_EQ(worker.opaqueObjects.entries(), before + 2);  // one explosion and its debris
    EXPECT_EQ(renderer.exploded, 1);
}

// A rocket that hits the object whose controller the player steers or the countdown bar runs
// replaces that controller with its wreck's: the worker's pointer into the old one goes with it.
TEST_F(GameRendererTest, AHitObjectsControllerLeavesTheWorkersRoles) {
    // One row per role a controller can have in the worker. `make` creates the controller and
    // enters it in the worker, `use` makes the worker act through that role, and `held` tells
    // whether the worker still points at a controller for it.
    struct Role {
        const char* name;
        KVTransformController* (*make)(KVWorker&);
        void (*use)(KVWorker&);
        bool (*held)(const KVWorker&);
    };
    const Role roles[] = {
        {"the countdown bar",
         [](KVWorker& w) -> KVTransformController* {
             auto* c = new KVTimerBarController;
             w.timerBar = c;
             return c;
         },
         [](KVWorker& w) { w.setTimerBar(5.0f, 3.0f); }, [](const KVWorker& w) { return w.timerBar != nullptr; }},
        {"the player",
         [](KVWorker& w) -> KVTransformController* {
             auto* c = new KVFlightController;
             w.setPlayerController(c);
             return c;
         },
         [](KVWorker& w) { w.steerPlayer(Point(1, 0, 0), 0.1f, 3.0f); },
         [](const KVWorker& w) { return w.playerController != nullptr; }},
    };
    for (const Role& role : roles) {
        SCOPED_TRACE(role.name);
        // Each role gets its own renderer and worker, so nothing from the first round can affect
        // the second.
        SceneRenderer r;
        KVWorker& w = r.scene.worker;
        KVObject* target = triangleObject("target", 1.0f);
        // The controller has to be in place before makeTarget, which writes the target's matrix
        // into it.
        target->replaceController(role.make(w));
        w.addNode(target, nullptr);
        makeTarget(target, translation(Point(5, 0, 0)));
        KVRocket* rocket = addRocketTo(w, Point(5, 0, 0));
        // Checked before the collision so that the later false is known to come from the hit.
        ASSERT_TRUE(role.held(w));
        w.collide(2.0f);
        ASSERT_EQ(rocket->endTime, 0.0f);  // it hit
        EXPECT_FALSE(role.held(w));
        role.use(w);  // reaches no freed controller
    }
}

// ---- the sea's fog switch ---------------------------------------------------------------------

class SeaFogTest : public GameRendererTest {
protected:
    void SetUp() override {
        // The base set-up installs the GL table first, because selecting a fog below makes GL
        // calls.
        GameRendererTest::SetUp();
        for (const char* name : {"air", "water"}) {
            KVFog* fog = new KVFog(name);
            fog->colour = Point(0.5f, 0.25f, 1.0f);
            renderer.scene.fogs.insert(fog);
        }
        renderer.scene.selectFog(0);
        sea = new KVSeaObject("sea");
        sea->controller = new KVTransformController;
        sea->controller->position.value = Point(0, 0, 0);
        // Brings the controller's matrix up to date with its position, so the surface lies at
        // height 0. The visibility is set after this update so that the value 1 holds.
        sea->update(0.0f, Matrix());
        sea->visibility.value = 1.0f;
        sea->fogAbove = 0;
        sea->fogBelow = 1;
        // The sea finds the scene whose fog it switches through the world it hangs in; outside a
        // world it can only note its choice.
        worker.addNode(sea, nullptr);
        // Drops the calls made by selectFog(0), so each test counts only its own.
        gl.clear();
    }
    CullView eyeAt(float y) {
        CullView v;
        v.eye = Point(0, y, 10);
        v.direction = Point(0, 0, -1);
        v.farDistance = 100;
        return v;
    }
    KVSeaObject* sea = nullptr;
};

TEST_F(SeaFogTest, SwitchesWhenTheCameraCrossesTheSurface) {
    // Agrees with the fog the scene has already selected. Without this the sea would start at -2
    // and select a fog on the first step, where no call is expected.
    sea->currentFog = 0;  // as stored
    struct Step {
        float eyeY;
        int wantFog;
        // Each step starts from the fog the step before left. Going from -1 to 0 makes no call
        // because an eye exactly on the surface still counts as below; 0.01 is enough to switch
        // back.
        bool wantCall;
    } steps[] = {{5, 0, false}, {-1, 1, true}, {0, 1, false}, {0.01f, 0, true}, {3, 0, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.eyeY);
        gl.clear();
        EXPECT_EQ(sea->cull(1.0f, eyeAt(s.eyeY)), 1);
        EXPECT_EQ(sea->currentFog, s.wantFog);
        EXPECT_EQ(renderer.scene.fogIndex, s.wantFog);
        EXPECT_EQ(gl.count("glEnable") > 0, s.wantCall);
    }
}

TEST_F(SeaFogTest, ANewSeaObjectAlwaysSelectsOnItsFirstCull) {
    // Fog off above the water, while the scene starts with fog 0: the first cull turns it off,
    // even though -1 is the value a new object's fields otherwise start from.
    sea->fogAbove = -1;
    // -2 is neither a fog index nor the -1 that stands for no fog, so it differs from any choice
    // the first cull can make.
    EXPECT_EQ(sea->currentFog, -2);
    sea->cull(1.0f, eyeAt(5));
    EXPECT_EQ(sea->currentFog, -1);
    EXPECT_EQ(renderer.scene.fogIndex, -1);
    EXPECT_EQ(gl.count("glDisable"), 1);
    gl.clear();
    sea->cull(1.1f, eyeAt(6));
    // The eye stays above the surface, so the choice is still -1 and the sea makes no GL call at
    // all.
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(SeaFogTest, HiddenSeaStillSwitchesAndNoControllerTurnsFogOff) {
    sea->currentFog = 0;
    sea->visibility.value = 0.0f;
    sea->cull(1.0f, eyeAt(-3));
    // The zero depth key goes with a sea that isn't drawn, yet the same cull has switched the fog
    // to the one below the surface.
    EXPECT_EQ(sea->depthKey, 0.0f);
    EXPECT_EQ(renderer.scene.fogIndex, 1);
    delete sea->controller;
    sea->controller = nullptr;
    // The eye at -3 would be below the surface, but without a controller there is no height to
    // compare it with, so the answer is -1.
    EXPECT_EQ(sea->fogForView(eyeAt(-3)), -1);
    sea->cull(1.0f, eyeAt(-3));
    EXPECT_EQ(renderer.scene.fogIndex, -1);
}

TEST(SeaFogWithoutRenderer, RemembersTheChoiceOnly) {
    KVSeaObject sea("sea");
    ASSERT_EQ(sea.world(), nullptr);
    sea.controller = new KVTransformController;
    // The surface height is read from the controller's matrix, so setting that directly to height
    // 2 is enough and no update is needed.
    sea.controller->matrix = translation(Point(0, 2, 0));
    sea.fogAbove = 3;
    sea.fogBelow = 4;
    CullView v;
    v.eye = Point(0, 2, 0);  // at the surface counts as below
    sea.cull(0.0f, v);
    // With no scene to look them up in, 3 and 4 are only remembered, so they need not name
    // existing fogs.
    EXPECT_EQ(sea.currentFog, 4);
    v.eye.y = 2.5f;
    sea.cull(0.0f, v);
    EXPECT_EQ(sea.currentFog, 3);
}

}  // namespace
