// KVTransformController: composition, evaluation order, duration, copies.
#include "MatrixSupport.h"
#include "StoreSupport.h"

#include "engine/anim/AnimClasses.h"
#include "engine/anim/KVTransformController.h"
#include "kit/RWSortedVector.h"

#include <gtest/gtest.h>

#include <functional>

using namespace animtest;

// With no keys in its tracks, an update recomposes the matrix from the values as they stand,
// whatever the time, negative included. The tolerance of 0 demands exactly a translation by (1, 1,
// 1), so the starting rotation and scale must add nothing.
TEST(TransformController, NewControllerSitsAtOneOneOne) {
    KVTransformController c;
    EXPECT_EQ(c.loop, 1);
    EXPECT_EQ(c.lastTime, 0);
    for (float t : {0.0f, 2.5f, -1.0f}) {
        c.update(t, Matrix());
        expectMatrix(c.matrix, translation(Point(1, 1, 1)), 0);
    }
    EXPECT_EQ(c.isActive(), 1);
    EXPECT_EQ(c.isAnimated(), 0);
}

TEST(TransformController, ComposesParentTranslationRotationScale) {
    KVTransformController c;
    c.position.value = Point(3, -1, 2);
    c.rotation.value = KVQuat(Point(1, 1, 0), 50);
    c.scale.value = Point(2, 0.5f, 3);
    // The rightmost factor acts first: a point is turned 90 degrees about y, then raised by 10.
    Matrix parent = product({translation(Point(0, 10, 0)), rotationOf(KVQuat(Point(0, 1, 0), 90))});
    c.update(0, parent);
    const Matrix expect = product({parent, translation(c.position.value), rotationOf(c.rotation.value),
                                   scaling(c.scale.value)});
    expectMatrix(c.matrix, expect);
    // a point of the node: scaled, rotated, moved, then carried by the parent
    const Point p = c.matrix.transformPoint(Point(1, 0, 0));
    // Scaling (1, 0, 0) by (2, 0.5, 3) gives (2, 0, 0), so the scale step is already folded into
    // the starting point.
    const Point q = parent.transformPoint(
        translation(c.position.value).transformPoint(rotationOf(c.rotation.value).transformPoint(Point(2, 0, 0))));
    EXPECT_NEAR(p.x, q.x, kTol);
    EXPECT_NEAR(p.y, q.y, kTol);
    EXPECT_NEAR(p.z, q.z, kTol);

    Matrix inv;
    EXPECT_EQ(c.getInverseMatrix(inv), 1);
    Matrix id;
    // The product is written to id, the first argument; the matrix times its inverse must come
    // back to the identity.
    c.matrix.multiply(id, inv);
    expectMatrix(id, Matrix(), 1e-5f);
}

TEST(TransformController, TracksDriveTheMatrix) {
    KVTransformController c;
    c.addPositionKey(Point(0, 0, 0), 0);
    c.addPositionKey(Point(10, 0, 0), 2);
    c.addRotationKey(KVQuat(Point(0, 0, 1), 0), 0);
    c.addRotationKey(KVQuat(Point(0, 0, 1), 90), 2);
    c.addScaleKey(Point(1, 1, 1), 0);
    c.addScaleKey(Point(3, 3, 3), 2);
    EXPECT_EQ(c.isAnimated(), 1);
    // With looping off, time 1 is halfway between the keys at 0 and 2, so the tracks give x = 5,
    // 45 degrees and scale 2.
    c.setLoop(0);
    c.update(1, Matrix());
    EXPECT_NEAR(c.position.value.x, 5, kTol);
    EXPECT_NEAR(c.scale.value.x, 2, kTol);
    const Matrix expect = product({translation(Point(5, 0, 0)), rotationOf(KVQuat(Point(0, 0, 1), 45)),
                                   scaling(Point(2, 2, 2))});
    expectMatrix(c.matrix, expect);

    Point pos, scl, axis;
    float deg = 0;
    EXPECT_EQ(c.getPositionScaleAxisAngle(pos, scl, axis, deg), 1);
    EXPECT_NEAR(pos.x, 5, kTol);
    EXPECT_NEAR(scl.y, 2, kTol);
    EXPECT_NEAR(axis.z, 1, kTol);
    EXPECT_NEAR(deg, 45, 1e-3f);
    KVQuat rot;
    EXPECT_EQ(c.getPositionScaleRotation(pos, scl, rot), 1);
    EXPECT_NEAR(rot.z, c.rotation.value.z, 0);
}

TEST(TransformController, UnrotatedAxisAngleIsZero) {
    KVTransformController c;
    // The outputs start with junk values, so the zeros below show that the call writes them even
    // when there is no turn to report.
    Point pos, scl, axis(5, 5, 5);
    float deg = 7;
    c.getPositionScaleAxisAngle(pos, scl, axis, deg);
    EXPECT_EQ(axis, Point(0, 0, 0));
    EXPECT_EQ(deg, 0);
    EXPECT_EQ(pos, Point(1, 1, 1));
}

TEST(TransformController, EachTrackLoopsAtItsOwnLength) {
    KVTransformController c;
    c.addPositionKey(Point(0, 0, 0), 0);
    c.addPositionKey(Point(4, 0, 0), 4);
    c.addRotationKey(KVQuat(Point(0, 0, 1), 0), 0);
    c.addRotationKey(KVQuat(Point(0, 0, 1), 90), 3);
    // The position track is 4 long, so 3.5 stays inside it. The rotation track is 3 long and wraps
    // to fmod(3.5, 3) = 0.5, which is 0.5 / 3 of 90 = 15 degrees. One length shared by both tracks
    // would fail one of the two checks.
    c.update(3.5f, Matrix());
    EXPECT_NEAR(c.position.value.x, 3.5f, kTol);  // evaluated at 3.5
    Point axis;
    float deg = 0;
    c.rotation.value.toAxisAngle(axis, deg);
    EXPECT_NEAR(deg, 15, 1e-3f);  // evaluated at 0.5
}

TEST(TransformController, BeforeTheFirstKeyTheScaleCollapses) {
    KVTransformController c;
    c.addScaleKey(Point(2, 2, 2), 1);
    c.setLoop(0);
    // A time ahead of the first key gives zero, not that key's value. Zero scale flattens the node
    // to a point and leaves a matrix with no inverse.
    c.update(0.5f, Matrix());
    EXPECT_EQ(c.scale.value, Point(0, 0, 0));
    EXPECT_EQ(c.matrix.m[0], 0);
}

TEST(TransformController, Duration) {
    KVTransformController c;
    EXPECT_EQ(c.duration(), 0);
    c.addPositionKey(Point(), 3);
    c.addRotationKey(KVQuat(), 5);
    // The longest track decides: the last keys lie at 3 and 5, so the result is 5.
    EXPECT_EQ(c.duration(), 5);
    c.rotation.clearKeys();
    c.rotation.keys = new RWSortedVector();  // an empty list counts 0
    EXPECT_EQ(c.duration(), 3);
    c.clearKeys();
    EXPECT_EQ(c.duration(), 0);
    EXPECT_EQ(c.isAnimated(), 0);
}

TEST(TransformController, CopyLoopsAgainAndOwnsItsKeys) {
    auto* src = new KVTransformController();
    src->setLoop(0);
    src->lastTime = 4;
    src->addPositionKey(Point(0, 0, 0), 0);
    src->addPositionKey(Point(2, 0, 0), 1);
    src->update(0.5f, translation(Point(0, 7, 0)));

    RWCollectable* c = src->copy();
    auto* copy = dynamic_cast<KVTransformController*>(c);
    ASSERT_NE(copy, nullptr);
    KVTransformController assigned;
    assigned.setLoop(0);
    assigned = *src;
    // Deleting the source before the checks means that a key list shared with either duplicate
    // would dangle when it is counted or evaluated below.
    delete src;

    EXPECT_EQ(copy->loop, 1);  // the copy loops again
    EXPECT_EQ(copy->lastTime, 4);
    expectMatrix(copy->matrix, Matrix(), 0);  // identity until its first update
    EXPECT_EQ(copy->position.keyCount(), 2u);
    EXPECT_EQ(assigned.loop, 0);  // assignment keeps matrix and loop
    EXPECT_EQ(assigned.position.keyCount(), 2u);
    copy->update(1.5f, Matrix());  // loops: fmod(1.5, 1) = 0.5
    EXPECT_NEAR(copy->position.value.x, 1, kTol);
    delete c;

    KVTransformController& self = assigned;
    // Self-assignment must keep both keys; releasing the target's list before reading the source
    // would lose them.
    assigned = self;
    EXPECT_EQ(assigned.position.keyCount(), 2u);
}

TEST(TransformController, KeyOperations) {
    KVTransformController c;
    c.addPositionKey(Point(1, 2, 3), 0);
    // Keys are scaled per component and then shifted: (1, 2, 3) becomes (2, 4, 6), then (3, 4, 6).
    c.scalePositionKeys(Point(2, 2, 2));
    EXPECT_EQ(c.position.keyAt(0)->value, Point(2, 4, 6));
    c.translatePositionKeys(Point(1, 0, 0));
    EXPECT_EQ(c.position.keyAt(0)->value, Point(3, 4, 6));
    c.addRotationKey(KVQuat(-1, 0, 0, 0), 0);
    c.addRotationKey(KVQuat(-1, 0, 0, 0), 1);
    // Writing the first key directly leaves neighbours of opposite sign. (1, 0, 0, 0) and (-1, 0,
    // 0, 0) are the same rotation, but blending their components would pass through zero, so the
    // second key has to be flipped to w = 1.
    c.rotation.keyAt(0)->value = KVQuat(1, 0, 0, 0);
    c.fixRotationKeySigns();
    EXPECT_EQ(c.rotation.keyAt(1)->value.w, 1);
    c.rotateKeys(KVQuat(Point(0, 1, 0), 90));
    EXPECT_NEAR(c.rotation.keyAt(0)->value.y, 0.70710678f, kTol);
    c.rewind();
    // Rewinding also trims the key list's storage to its content, here a single key.
    EXPECT_EQ(c.position.keys->capacity(), 1u);
}

namespace {

// A record in either encoding: class id and body, with braces in the stream form.
void record(B& b, Encoding e, unsigned classId, const std::function<void(B&)>& body) {
    if (e == Encoding::File) {
        b.u16(classId);
        body(b);
    } else {
        b.open(classId);
        body(b);
        b.close();
    }
}

// A controller with two keys in each track (times 0 and 2) and the given current values.
Bytes keyedController(Encoding e, const Point& pos, const KVQuat& rot, const Point& scl) {
    // A point track holds its current value first, then the list record with the key count and the
    // keys. Each key puts its time after the coordinates.
    auto pointTrack = [e](B& b, const Point& value, const Point& k0, const Point& k1) {
        b.u32(100).f32(value.x).f32(value.y).f32(value.z);
        record(b, e, 0x804A, [&](B& l) {
            l.u32(2);
            record(l, e, 0x0474, [&](B& k) { k.u32(100).f32(k0.x).f32(k0.y).f32(k0.z).f32(0); });
            record(l, e, 0x0474, [&](B& k) { k.u32(100).f32(k1.x).f32(k1.y).f32(k1.z).f32(2); });
        });
    };
    // A key holds its quaternion as a nested record with its own class id, so it goes through
    // record() again.
    auto quatKey = [e](B& l, float time) {
        record(l, e, 0x0475, [&](B& k) {
            k.u32(100);
            record(k, e, 0x046B, [](B& q) { q.u32(100).f32(0).f32(0).f32(1).f32(0); });  // z turned 180
            k.f32(time);
        });
    };
    B b;
    // The magic opens a file once, ahead of the outermost record; nested records do not repeat it.
    if (e == Encoding::File) b.magic();
    record(b, e, 0x0476, [&](B& c) {
        c.u32(100);
        record(c, e, 0x047B, [&](B& t) { pointTrack(t, pos, Point(0, 0, 0), Point(4, 0, 0)); });
        record(c, e, 0x047C, [&](B& t) {
            // Unlike a key's quaternion, the current rotation is written in place, without class
            // id or braces, in the order x, y, z, w.
            t.u32(100).u32(100).f32(rot.x).f32(rot.y).f32(rot.z).f32(rot.w);
            record(t, e, 0x804A, [&](B& l) {
                l.u32(2);
                quatKey(l, 0);
                quatKey(l, 2);
            });
        });
        record(c, e, 0x047B, [&](B& t) { pointTrack(t, scl, Point(1, 1, 1), Point(3, 3, 3)); });
    });
    return b;
}

}  // namespace

TEST(TransformController, SavedAfterAnUpdateStoresTheEvaluatedValues) {
    // Nested records name their class only by id, so the classes are registered before anything is
    // restored.
    registerAnimClasses();
    // stored values that the keys override; at t = 1 the keys give exact values
    const Point storedPos(9, 8, 7), storedScl(6, 5, 4);
    const KVQuat storedRot;
    for (Encoding e : {Encoding::Stream, Encoding::File}) {
        SCOPED_TRACE(name(e));
        KVTransformController c;
        ASSERT_TRUE(restore(e, keyedController(e, storedPos, storedRot, storedScl), &c).ok);
        EXPECT_EQ(c.position.value, storedPos);
        // Before any update the controller must write back just what it read, even though the
        // stored values disagree with the keys.
        EXPECT_EQ(hex(save(e, c)), hex(keyedController(e, storedPos, storedRot, storedScl)));
        c.setLoop(0);
        // Halfway between the keys the points come out at 2 without rounding, and the two equal
        // rotation keys give their common value, so bytes can be compared. The constructor takes w
        // first: KVQuat(0, 0, 0, 1) has z = 1, the same half turn as the keys.
        c.update(1, Matrix());
        // position, rotation, scale in that order, each with the value of the last update
        EXPECT_EQ(hex(save(e, c)), hex(keyedController(e, Point(2, 0, 0), KVQuat(0, 0, 0, 1), Point(2, 2, 2))));
    }
}
