// Damaged records of the game classes (cut short at every byte, or with one byte changed): a cut
// record fails, a changed byte fails, is refused with one of the kit's exceptions, or reads as an
// object that saves and reads back as itself (restoreDamaged); never a crash, an out-of-bounds
// access or a leak; whatever a quiet failure leaves must still be usable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../scene/SceneTestUtil.h"
#include "GameTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"

using namespace scenetest;
using gametest::flockOf;
using gametest::triangleObject;

namespace {

class GameRobustnessTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the class ids inside the
    // records are known by the time a restore needs them.
    static void SetUpTestSuite() { registerGameClasses(); }
};

// Builds an object without a parent that a rocket can hit: the boid controller supplies the speed
// a wreck takes over, the target flag makes it eligible, and the reset works out its radius of 1
// from the triangle. The caller owns the result.
KVObject* smallTarget() {
    KVObject* t = triangleObject("target", 1.0f);
    t->controller = new KVBoidController(0.0f);
    t->hitFlags = KVObject::kTarget;
    t->reset(0.0f);
    return t;
}

TEST_F(GameRobustnessTest, DamagedFlocks) {
    std::unique_ptr<KVFlock> live(flockOf(2, 1.0f));
    live->spawn(0.0f);
    live->timeLimit = 5.0f;
    // The flock that gets saved is a copy, because spawned creatures share their template's
    // geometry and a record with shared geometry is refused on restore. The copy's creatures have
    // geometry of their own.
    std::unique_ptr<KVFlock> flock(static_cast<KVFlock*>(live->copy()));
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(save(e, *flock), e, [] { return new KVFlock; },
               [](RWCollectable& c) {
                   KVFlock& f = static_cast<KVFlock&>(c);
                   f.rewind();
                   f.update(0.5f, Matrix());  // with whatever children were read
                   // Spawning replaces the children just read and works from the count and
                   // template the damaged record left behind, so both have to be usable here.
                   f.spawn(0.0f);
                   f.reset(0.0f);
                   f.update(1.0f, Matrix());
                   f.update(2.0f, Matrix());
                   f.scale(Point(1, 2, 1));
                   std::unique_ptr<RWCollectable> copy(f.copy());
               });
    }
}

TEST_F(GameRobustnessTest, DamagedRocketsAndSeaObjects) {
    KVRocket rocket(KitString("shot"), nullptr, 20.0f, 10.0f);
    rocket.explosionTemplate = triangleObject("boom", 1.0f);
    rocket.explosionTemplate->addChild(triangleObject("debris", 1.0f));
    KVSeaObject sea("sea");
    sea.controller = new KVTransformController;
    // Both values differ from the default of -1, so the saved record does not merely repeat what a
    // new object already holds.
    sea.fogAbove = 0;
    sea.fogBelow = 1;
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(encName(e));
        restoreDamaged(save(e, rocket), e, [] { return new KVRocket; },
               [](RWCollectable& c) {
                   KVRocket& r = static_cast<KVRocket&>(c);
                   // The launch swaps whatever controller was read for a new rocket controller, so
                   // the update half a second later runs on a known kind.
                   r.launch(nullptr, 1.0f);
                   r.update(1.5f, Matrix());
                   // The clone shares r's explosion template while the copy has its own. Both are
                   // locals of this callback and are destroyed before r, so the shared template
                   // outlives the clone.
                   std::unique_ptr<KVNode> clone(r.clone());
                   std::unique_ptr<RWCollectable> copy(r.copy());
                   std::unique_ptr<KVObject> target(smallTarget());
                   r.hitFlags = KVObject::kProjectile;
                   r.radius = 1.0f;
                   r.worldCentre = Point();
                   // The result is left unchecked because the damage may decide it. With no world
                   // to host a wreck, the target stays without a parent and its unique_ptr frees
                   // it once.
                   r.hit(target.get(), 2.0f);
               });
        restoreDamaged(save(e, sea), e, [] { return new KVSeaObject; },
               [](RWCollectable& c) {
                   KVSeaObject& s = static_cast<KVSeaObject&>(c);
                   s.update(0.0f, Matrix());
                   CullView v;
                   s.cull(0.0f, v);
                   std::unique_ptr<RWCollectable> copy(s.copy());
               });
    }
}

TEST_F(GameRobustnessTest, DamagedControllers) {
    KVBoidController boid(1.0f);
    boid.addPositionKey(Point(1, 2, 3), 0.5f);
    KVRocketController rc(nullptr, 5.0f, 1.0f);
    KVTimerBarController bar;
    bar.addScaleKey(Point(1, 1, 1), 1.0f);
    // Pairs a stored object with a factory for the same class, because a damaged record is read
    // into a new object. The pointers refer to the locals above, which outlive the loop.
    struct Case {
        const RWCollectable* stored;
        std::function<RWCollectable*()> make;
    } cases[] = {{&boid, [] { return new KVBoidController; }},
                 {&rc, [] { return new KVRocketController; }},
                 {&bar, [] { return new KVTimerBarController; }}};
    for (const Case& c : cases) {
        for (Enc e : {Enc::Stream, Enc::File}) {
            SCOPED_TRACE(encName(e));
            restoreDamaged(save(e, *c.stored), e, c.make, [](RWCollectable& r) {
                KVTransformController& t = static_cast<KVTransformController&>(r);
                // The updates are a second apart, so the second one has elapsed time to work with.
                t.update(1.0f, Matrix());
                t.update(2.0f, Matrix());
                std::unique_ptr<RWCollectable> copy(t.copy());
            });
        }
    }
}

}  // namespace
