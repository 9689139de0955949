/*
 * Checks a rocket's flight, the ownership of its explosion template, and what a hit does to both
 * sides. A launch gives the rocket a new controller that remembers the launch frame, and later
 * updates move it along that frame. A hit takes the target out of its parent, hands it such a
 * controller as a wreck, and clears the hit flags of both so that neither takes part again. These
 * tests run without a world that hosts wrecks, so a wreck belongs to nobody and the test must
 * delete it. The fixture has to place target and rocket before the hit is tried.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GameTestUtil.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVRocketController.h"
#include "engine/game/KVSeaObject.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVOpenGLTexture.h"

using namespace gametest;

namespace {

class RocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerGameClasses(); }
};

Matrix translation(const Point& p) {
    Matrix m;
    m.setTranslation(p);
    return m;
}

// Elements 12 to 14 hold the translation, the same ones that setTranslation fills in the helper
// above.
Point translationOf(const Matrix& m) { return Point(m.m[12], m.m[13], m.m[14]); }

TEST_F(RocketTest, LaunchFliesAlongTheLaunchFramesMinusZ) {
    Matrix turned;  // 90 degrees about +y, then moved to (1, 2, 3)
    KVQuat(Point(0, 1, 0), 90.0f).toMatrix(turned);
    turned.setTranslation(Point(1, 2, 3));
    struct Case {
        const char* what;
        bool withLauncher;
        Point start, afterOneSecond;
    } cases[] = {
        {"no launcher: from the origin", false, Point(0, 0, 0), Point(0, 0, -20)},
        {"from the player's frame", true, Point(1, 2, 3), Point(-19, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVRocket rocket;
        rocket.controller = new KVTransformController;  // replaced and destroyed by the launch
        KVFlightController player;
        player.matrix = turned;
        rocket.launch(c.withLauncher ? &player : nullptr, 5.0f);
        EXPECT_FLOAT_EQ(rocket.endTime, 15.0f);  // a lifetime of 10 counted from the launch
        KVRocketController* rc = dynamic_cast<KVRocketController*>(rocket.controller);
        ASSERT_NE(rc, nullptr);
        EXPECT_TRUE(rocket.ownsController());
        EXPECT_EQ(rc->isProjectileController(), 1);
        EXPECT_FLOAT_EQ(rc->speed, 20.0f);
        // Zero marks a controller that has not been updated yet. The first update at time 5 must
        // not count as five seconds of flight.
        EXPECT_FLOAT_EQ(rc->lastTime, 0.0f);
        expectNear(rc->position.value, Point(0, 0, 0), 0.0f, "starts at the frame's origin");
        // First frame: no time has passed yet; the drawn position lags the flown one by a frame.
        rocket.update(5.0f, translation(Point(50, 50, 50)));
        // The parent matrix passed to the update is moved by (50, 50, 50), yet the rocket stays at
        // its start, so its flight depends on the launch frame alone.
        expectNear(translationOf(rc->matrix), c.start, 1e-5f, "first frame");
        rocket.update(6.0f, Matrix());
        expectNear(translationOf(rc->matrix), c.start, 1e-5f, "second frame");
        // One second at speed 20 has been added to the position, but the matrix was made from the
        // old one and shows the move only in the next update.
        expectNear(rc->position.value, Point(0, 0, -20), 0.0f);
        rocket.update(7.0f, Matrix());
        expectNear(translationOf(rc->matrix), c.afterOneSecond, 1e-4f, "third frame");
    }
}

TEST_F(RocketTest, ClonesShareTheExplosionTemplateCopiesOwnOne) {
    std::unique_ptr<KVRocket> rocket(new KVRocket(KitString("shot"), nullptr, 33.0f, 4.0f));
    rocket->explosionTemplate = triangleObject("boom", 1.0f);
    rocket->hitFlags = KVObject::kProjectile;
    std::unique_ptr<KVNode> clone(rocket->clone());
    KVRocket* c = dynamic_cast<KVRocket*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->explosionTemplate, rocket->explosionTemplate);
    EXPECT_FALSE(c->ownsExplosionTemplate());
    EXPECT_FLOAT_EQ(c->speed, 33.0f);
    EXPECT_FLOAT_EQ(c->endTime, 4.0f);
    EXPECT_EQ(c->hitFlags, KVObject::kProjectile);
    // The clone borrows the geometry as well, so the original has to outlive it.
    EXPECT_EQ(c->ownsData, 0);
    std::unique_ptr<KVRocket> copy(static_cast<KVRocket*>(rocket->copy()));
    ASSERT_NE(copy->explosionTemplate, nullptr);
    EXPECT_NE(copy->explosionTemplate, rocket->explosionTemplate);
    EXPECT_TRUE(copy->ownsExplosionTemplate());
    clone.reset();  // must leave the template alive
    EXPECT_EQ(rocket->explosionTemplate->name, KitString("boom"));
}

// A projectile and a target placed so that the test of the projectile against the target hits.
struct HitFixture {
    std::unique_ptr<KVFlock> flock{flockOf(2)};
    std::unique_ptr<KVRocket> rocket{new KVRocket(KitString("shot"), nullptr, 20.0f, 10.0f)};
    // Points into the flock, which owns the creature until a successful hit takes it out; from
    // then on the test has to delete it.
    KVObject* target = nullptr;

    HitFixture() {
        flock->spawn(0.0f);
        target = static_cast<KVObject*>(flock->childAt(0));
        target->hitFlags = KVObject::kTarget;
        // Differs from the flock's speed of 3, so a wreck flying at 6 must have taken the speed of
        // this creature.
        boidOf(target)->speed = 6.0f;
        place(target, Point(5, 0, 0));
        rocket->hitFlags = KVObject::kProjectile;
        rocket->radius = 0.5f;
        // The centre lies 0.5 from the target's centre, well inside the target's radius of 2.
        rocket->worldCentre = Point(5, 0.5f, 0);
        rocket->launch(nullptr, 1.0f);
    }
    // Sets matrix, centre and radius by hand because no update is run that would work them out.
    // The object must already have a controller, since the matrix is stored there.
    static void place(KVObject* o, const Point& p) {
        o->controller->matrix = translation(p);
        o->worldCentre = p;
        o->radius = 2.0f;
    }
};

TEST_F(RocketTest, HitWithoutAHostMakesAWreck) {
    HitFixture f;
    KVObject* target = f.target;
    ASSERT_EQ(f.rocket->hit(target, 3.0f), 1);
    EXPECT_FLOAT_EQ(f.rocket->endTime, 0.0f);
    EXPECT_EQ(f.rocket->hitFlags, 0u);
    EXPECT_FLOAT_EQ(target->startTime, 3.0f);
    // A wreck lasts two seconds: hit at 3, it ends at 5.
    EXPECT_FLOAT_EQ(target->endTime, 5.0f);
    EXPECT_EQ(target->hitFlags, 0u);
    // Out of the swarm; outside a world with a host it hangs nowhere.
    EXPECT_EQ(f.flock->childCount(), 1u);
    EXPECT_EQ(target->parent, nullptr);
    // The wreck drifts on along the creature's frame at the creature's speed.
    KVRocketController* wreck = dynamic_cast<KVRocketController*>(target->controller);
    ASSERT_NE(wreck, nullptr);
    EXPECT_FLOAT_EQ(wreck->speed, 6.0f);
    expectNear(translationOf(wreck->launchMatrix), Point(5, 0, 0), 0.0f);
    expectNear(wreck->position.value, Point(), 0.0f);
    EXPECT_FLOAT_EQ(wreck->lastTime, 0.0f);
    // Neither this rocket again nor another one hits the wreck.
    KVRocket other(KitString("other"), nullptr, 20.0f, 10.0f);
    other.hitFlags = KVObject::kProjectile;
    other.radius = 0.5f;
    other.worldCentre = Point(5, 0.5f, 0);
    // The other rocket is placed just as well as the first, so only the target's cleared flags can
    // turn this hit down.
    EXPECT_EQ(other.hit(target, 3.0f), 0);
    // With the wreck gone, the remaining creature has moved up to index 0. It is a valid target,
    // so the next refusal is due to the rocket's own cleared flags.
    KVObject* second = static_cast<KVObject*>(f.flock->childAt(0));
    second->hitFlags = KVObject::kTarget;
    HitFixture::place(second, Point(5, 0, 0));
    EXPECT_EQ(f.rocket->hit(second, 3.0f), 0);
    delete target;
}

TEST_F(RocketTest, WhatTheWreckFliesWith) {
    struct Case {
        const char* what;
        bool boidTarget;
        bool rocketOwnsController;
        bool wantRocketController;
        float wantSpeed;
    } cases[] = {{"a creature", true, true, true, 6.0f},
                 {"not a boid: speed 0, stays where it was hit", false, true, true, 0.0f},
                 {"a rocket that does not own its controller", true, false, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HitFixture f;
        if (!c.boidTarget) {
            // The old controller is freed by hand because the pointer is simply overwritten. The
            // new one starts with its own matrix, so the target has to be placed again.
            delete f.target->controller;
            f.target->controller = new KVTransformController;
            HitFixture::place(f.target, Point(5, 0, 0));
        }
        std::unique_ptr<KVTransformController> kept;
        if (!c.rocketOwnsController) {
            // With the flag cleared the rocket no longer destroys its controller, so kept takes
            // over and frees it when the round ends.
            f.rocket->flags &= ~KVNode::kOwnsController;
            kept.reset(f.rocket->controller);
        }
        KVTransformController* before = f.target->controller;
        ASSERT_EQ(f.rocket->hit(f.target, 3.0f), 1);
        KVRocketController* rc = dynamic_cast<KVRocketController*>(f.target->controller);
        EXPECT_EQ(rc != nullptr, c.wantRocketController);
        if (rc) {
            EXPECT_FLOAT_EQ(rc->speed, c.wantSpeed);
        }
        if (!c.wantRocketController) {
            // The target keeps the very controller it had, and a hit still counts.
            EXPECT_EQ(f.target->controller, before);
        }
        delete f.target;
    }
}

TEST_F(RocketTest, HitHidesTheWrecksSubObjectsOnly) {
    HitFixture f;
    KVObject* part = new KVObject("wing");
    KVObject* partOfPart = new KVObject("tip");
    KVSeaObject* other = new KVSeaObject("other");
    KVObject* belowOther = new KVObject("below other");
    KVNode* plainNode = new KVNode("node");
    // All start visible, so a 0 afterwards can only come from the hit.
    for (KVObject* o : {part, partOfPart, static_cast<KVObject*>(other), belowOther}) o->visibility.value = 1.0f;
    f.target->addChild(part);
    part->addChild(partOfPart);
    f.target->addChild(other);
    other->addChild(belowOther);
    f.target->addChild(plainNode);
    f.target->visibility.value = 1.0f;
    ASSERT_EQ(f.rocket->hit(f.target, 3.0f), 1);
    EXPECT_EQ(f.target->visibility.value, 1.0f);
    EXPECT_EQ(part->visibility.value, 0.0f);
    EXPECT_EQ(partOfPart->visibility.value, 0.0f);
    EXPECT_EQ(other->visibility.value, 1.0f);       // not exactly an object
    EXPECT_EQ(belowOther->visibility.value, 1.0f);  // reached only through objects
    // The start time reaches every node below the wreck, including those whose visibility is left
    // alone.
    for (KVNode* n : {static_cast<KVNode*>(part), static_cast<KVNode*>(partOfPart), static_cast<KVNode*>(other),
                      static_cast<KVNode*>(belowOther), plainNode})
        EXPECT_FLOAT_EQ(n->startTime, 3.0f) << n->name.data();
    delete f.target;
}

TEST_F(RocketTest, ExplodeWithoutAHostOrTemplateDoesNothing) {
    KVRocket rocket;
    rocket.explode(translation(Point(1, 2, 3)), 1.0f);  // no world with a host, no template
    rocket.explosionTemplate = triangleObject("boom", 1.0f);
    rocket.explode(translation(Point(1, 2, 3)), 1.0f);  // no world with a host
    // The template must stay unchanged too: an explosion works on clones and hangs nothing below
    // the original.
    EXPECT_EQ(rocket.explosionTemplate->childCount(), 0u);
    EXPECT_EQ(rocket.world(), nullptr);
}

}  // namespace
