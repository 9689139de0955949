// Keys and tracks: evaluation rules, key insertion, copies and the key operations.
#include "engine/anim/KVKeys.h"
#include "engine/anim/KVTracks.h"
#include "kit/RWSortedVector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr float kTol = 1e-5f;

void expectPoint(const Point& p, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expectQuat(const KVQuat& q, const KVQuat& e, float tol = kTol) {
    EXPECT_NEAR(q.w, e.w, tol);
    EXPECT_NEAR(q.x, e.x, tol);
    EXPECT_NEAR(q.y, e.y, tol);
    EXPECT_NEAR(q.z, e.z, tol);
}

}  // namespace

TEST(Keys, NewKeys) {
    const KVPositionKey p;
    EXPECT_EQ(p.value, Point(0, 0, 0));
    EXPECT_EQ(p.time, 0);
    const KVRotationKey r;  // the zero quaternion, not the identity
    EXPECT_EQ(r.value.w, 0);
    EXPECT_EQ(r.value.x, 0);
    const KVFloatKey f;
    EXPECT_EQ(f.value, 0);
    EXPECT_EQ(f.time, 0);
}

TEST(Keys, CompareInHundredths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float a, b;
        int expect;
    } cases[] = {
        {1.0f, 1.004f, 0},     // closer than 0.01 s
        {1.0f, 0.5f, 50},      // (a - b) x 100
        {0.5f, 1.0f, -50},
        {2.0f, 1.987f, 1},     // truncated toward zero
        {1.987f, 2.0f, -1},
        {3e30f, 0.0f, INT_MAX},  // saturates
        {-3e30f, 0.0f, INT_MIN},
        {inf, 0.0f, INT_MAX},
        {inf, inf, 0},        // inf - inf is NaN: equal
        {nan, 1.0f, 0},
        {1.0f, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(compareKeyTimes(c.a, c.b), c.expect);
        const KVPositionKey pa(Point(), c.a), pb(Point(), c.b);
        EXPECT_EQ(pa.compare(&pb), c.expect);
        EXPECT_EQ(pa.isEqual(&pb), c.expect == 0);
        const KVFloatKey fa(0, c.a), fb(0, c.b);
        EXPECT_EQ(fa.compare(&fb), c.expect);
    }
}

TEST(Keys, RotationKeysOrderByTime) {
    const KVRotationKey a(KVQuat(), 1.0f), b(KVQuat(), 1.001f), c(KVQuat(), 1.0f);
    EXPECT_LT(a.compare(&b), 0);
    EXPECT_GT(b.compare(&a), 0);
    EXPECT_EQ(a.compare(&c), 0);
    EXPECT_TRUE(a.isEqual(&c));
}

TEST(Keys, CopyIsIndependent) {
    KVRotationKey k(KVQuat(0.5f, 0.5f, 0.5f, 0.5f), 3);
    RWCollectable* c = k.copy();
    auto* rk = dynamic_cast<KVRotationKey*>(c);
    ASSERT_NE(rk, nullptr);
    EXPECT_EQ(rk->time, 3);
    expectQuat(rk->value, k.value, 0);
    delete c;
}

// ---- Point track evaluation --------------------------------------------------------------

class PointTrack : public testing::Test {
protected:
    void SetUp() override {
        // (0,0,0) at 0, (10,20,30) at 1, (10,20,-30) at 3
        ASSERT_EQ(track.addKey(Point(0, 0, 0), 0), 1);
        ASSERT_EQ(track.addKey(Point(10, 20, 30), 1), 1);
        ASSERT_EQ(track.addKey(Point(10, 20, -30), 3), 1);
    }
    KVAnimatedPoint track;
};

TEST_F(PointTrack, LinearNoLoop) {
    struct Case {
        float t;
        Point expect;
    } cases[] = {
        {0, {0, 0, 0}},   {0.25f, {2.5f, 5, 7.5f}}, {1, {10, 20, 30}}, {2, {10, 20, 0}},
        {3, {10, 20, -30}}, {7, {10, 20, -30}},  // past the last key: its value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        track.update(c.t, 0);
        expectPoint(track.value, c.expect.x, c.expect.y, c.expect.z);
    }
}

TEST_F(PointTrack, LoopWrapsAtLastKey) {
    struct Case {
        float t;
        Point expect;
    } cases[] = {
        {3.25f, {2.5f, 5, 7.5f}},  // fmod(3.25, 3) = 0.25
        {3, {0, 0, 0}},            // fmod gives 0: the first key, not the last
        {5, {10, 20, 0}},
        {-1, {0, 0, 0}},  // fmod keeps the sign: before the first key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        track.value = Point(9, 9, 9);
        track.update(c.t, 1);
        expectPoint(track.value, c.expect.x, c.expect.y, c.expect.z);
    }
}

TEST_F(PointTrack, EvaluateLeavesValueAlone) {
    Point out(7, 7, 7);
    EXPECT_EQ(track.evaluate(out, 0.5f, 0), 1);
    expectPoint(out, 5, 10, 15);
    EXPECT_EQ(track.value, Point(1, 1, 1));
}

TEST(PointTrackEdges, BeforeFirstKeyAndSingleKey) {
    KVAnimatedPoint t;
    // no keys: value stays, evaluate reports nothing
    Point out(4, 4, 4);
    EXPECT_EQ(t.evaluate(out, 1, 0), 0);
    EXPECT_EQ(out, Point(4, 4, 4));
    t.update(1, 0);
    EXPECT_EQ(t.value, Point(1, 1, 1));

    // one key at 2, loop on
    t.addKey(Point(5, 6, 7), 2);
    out = Point(4, 4, 4);
    EXPECT_EQ(t.evaluate(out, 0.5f, 1), 1);  // before the key: nothing written
    EXPECT_EQ(out, Point(4, 4, 4));
    t.value = Point(9, 9, 9);
    t.update(0.5f, 1);
    EXPECT_EQ(t.value, Point(0, 0, 0));  // before the first key a point track goes to the origin
    t.update(3, 1);  // fmod(3, 2) = 1: before the key again
    EXPECT_EQ(t.value, Point(0, 0, 0));
    t.value = Point(9, 9, 9);
    t.update(2, 1);  // fmod(2, 2) = 0 also lies before a single key at 2
    EXPECT_EQ(t.value, Point(0, 0, 0));
    t.update(2, 0);  // without loop the key holds from its time on
    EXPECT_EQ(t.value, Point(5, 6, 7));
    t.update(30, 0);
    EXPECT_EQ(t.value, Point(5, 6, 7));

    // a single key at 0 with loop on: no wrapping, every t >= 0 gives the key
    KVAnimatedPoint z;
    z.addKey(Point(1, 2, 3), 0);
    for (float time : {0.0f, 0.5f, 100.0f}) {
        z.value = Point();
        z.update(time, 1);
        EXPECT_EQ(z.value, Point(1, 2, 3)) << time;
    }
}

TEST(PointTrackEdges, KeysAtTheSameTime) {
    KVAnimatedPoint t;
    t.addKey(Point(1, 0, 0), 1);
    t.addKey(Point(2, 0, 0), 1);
    t.addKey(Point(3, 0, 0), 2);
    ASSERT_EQ(t.keyCount(), 3u);
    EXPECT_EQ(t.keyAt(1)->value.x, 2);  // equal times keep insertion order
    t.update(1, 0);
    EXPECT_EQ(t.value.x, 1);  // dt = 0 in the first segment: key 0's value
    t.update(1.5f, 0);
    EXPECT_NEAR(t.value.x, 2.5f, kTol);
}

TEST(PointTrackEdges, KeysCloserThanAHundredthKeepInsertionOrder) {
    KVAnimatedPoint t;
    t.addKey(Point(1, 0, 0), 1.000f);
    t.addKey(Point(2, 0, 0), 1.004f);
    t.addKey(Point(0, 0, 0), 0.5f);
    ASSERT_EQ(t.keyCount(), 3u);
    EXPECT_EQ(t.keyAt(0)->time, 0.5f);
    EXPECT_EQ(t.keyAt(1)->time, 1.000f);
    EXPECT_EQ(t.keyAt(2)->time, 1.004f);
}

TEST(PointTrackEdges, ScaleTranslateDuration) {
    KVAnimatedPoint t;
    EXPECT_EQ(t.duration(), 0);
    EXPECT_EQ(t.hasKeys(), 0);
    t.addKey(Point(1, 2, 3), 0);
    t.addKey(Point(-1, 0, 4), 2.5f);
    EXPECT_EQ(t.duration(), 2.5f);
    EXPECT_EQ(t.hasKeys(), 1);
    t.scaleKeys(Point(2, 3, -1));
    EXPECT_EQ(t.keyAt(0)->value, Point(2, 6, -3));
    EXPECT_EQ(t.keyAt(1)->value, Point(-2, 0, -4));
    EXPECT_EQ(t.value, Point(2, 3, -1));
    t.translateKeys(Point(1, 1, 1));
    EXPECT_EQ(t.keyAt(0)->value, Point(3, 7, -2));
    EXPECT_EQ(t.value, Point(3, 4, 0));
    t.compactKeys();
    EXPECT_EQ(t.keyCount(), 2u);
    t.clearKeys();
    EXPECT_EQ(t.hasKeys(), 0);
    EXPECT_EQ(t.keys, nullptr);
}

TEST(PointTrackEdges, EmptyListCountsAsKeysButEvaluatesNothing) {
    KVAnimatedPoint t;
    t.keys = new RWSortedVector();
    EXPECT_EQ(t.hasKeys(), 1);
    EXPECT_EQ(t.duration(), 0);
    t.value = Point(3, 3, 3);
    t.update(1, 1);
    EXPECT_EQ(t.value, Point(3, 3, 3));
}

TEST(PointTrackEdges, CopyAndAssignOwnTheirKeys) {
    auto* src = new KVAnimatedPoint();
    src->addKey(Point(1, 1, 1), 0);
    src->addKey(Point(2, 2, 2), 1);
    src->value = Point(5, 5, 5);

    KVAnimatedPoint copied(*src);
    KVAnimatedPoint assigned;
    assigned.addKey(Point(9, 9, 9), 4);  // replaced by the assignment
    assigned = *src;
    RWCollectable* viaSlot = src->copy();
    delete src;  // the copies must survive their source

    const KVAnimatedPoint* tracks[] = {&copied, &assigned, static_cast<const KVAnimatedPoint*>(viaSlot)};
    for (const KVAnimatedPoint* t : tracks) {
        ASSERT_EQ(t->keyCount(), 2u);
        EXPECT_EQ(t->value, Point(5, 5, 5));
        Point out;
        t->evaluate(out, 0.5f, 0);
        expectPoint(out, 1.5f, 1.5f, 1.5f);
    }
    copied.clearKeys();
    EXPECT_EQ(assigned.keyCount(), 2u);
    delete viaSlot;
}

TEST(PointTrackEdges, SelfAssignmentKeepsKeys) {
    KVAnimatedPoint t;
    t.addKey(Point(1, 1, 1), 0);
    t.addKey(Point(2, 2, 2), 1);
    KVAnimatedPoint& alias = t;
    t = alias;
    EXPECT_EQ(t.keyCount(), 2u);
    KVAnimatedQuat q;
    q.addKey(KVQuat(), 1);
    KVAnimatedQuat& qa = q;
    q = qa;
    EXPECT_EQ(q.keyCount(), 1u);
    KVAnimatedFloat f;
    f.addKey(1, 1);
    KVAnimatedFloat& fa = f;
    f = fa;
    EXPECT_EQ(f.keyCount(), 1u);
}

// ---- Rotation track ------------------------------------------------------------------------

TEST(QuatTrack, SlerpBetweenKeysAndLoop) {
    KVAnimatedQuat t;
    const Point z(0, 0, 1);
    t.addKey(KVQuat(z, 0), 0);
    t.addKey(KVQuat(z, 90), 2);
    struct Case {
        float t;
        int loop;
        float degrees;
    } cases[] = {{0, 0, 0}, {0.5f, 0, 22.5f}, {1, 0, 45}, {2, 0, 90}, {5, 0, 90}, {2.5f, 1, 22.5f}, {2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " loop " << c.loop);
        t.update(c.t, c.loop);
        expectQuat(t.value, KVQuat(z, c.degrees));
    }
}

TEST(QuatTrack, BeforeFirstKeyIsIdentityAndLongArcIsKept) {
    KVAnimatedQuat t;
    t.addKey(KVQuat(Point(1, 0, 0), 90), 1);
    t.value = KVQuat(Point(1, 0, 0), 30);
    t.update(0.5f, 0);
    expectQuat(t.value, KVQuat());

    // keys in opposite hemispheres: no sign flip, the path runs the long way round
    KVAnimatedQuat l;
    l.addKey(KVQuat(), 0);
    l.addKey(KVQuat(Point(0, 0, 1), 270), 1);
    l.update(0.5f, 0);
    Point axis;
    float deg = 0;
    l.value.toAxisAngle(axis, deg);
    EXPECT_NEAR(deg, 135, 1e-3f);
}

TEST(QuatTrack, RotateKeysAppliesTheTurnFirst) {
    KVAnimatedQuat t;
    const KVQuat a(Point(0, 1, 0), 40), r(Point(1, 0, 0), 90);
    t.addKey(a, 0);
    t.value = a;
    t.rotateKeys(r);
    expectQuat(t.keyAt(0)->value, a * r);
    expectQuat(t.value, a * r);
}

TEST(QuatTrack, FixSignsKeepsItsReferenceRule) {
    // dot(q1, q2) > 0 and dot(q1, q3) < 0 while dot(q2, q3) > 0: q3 is negated all the same,
    // because the reference stays q1 until a key is negated.
    const KVQuat q1(1, 0, 0, 0);
    const KVQuat q2(0.2f, 0, 0, 0.98f);
    const KVQuat q3(-0.3f, 0, 0, 0.95f);
    ASSERT_GT(dot(q1, q2), 0);
    ASSERT_LT(dot(q1, q3), 0);
    ASSERT_GT(dot(q2, q3), 0);
    KVAnimatedQuat t;
    t.addKey(q1, 0);
    t.addKey(q2, 1);
    t.addKey(q3, 2);
    t.fixSigns();
    expectQuat(t.keyAt(0)->value, q1, 0);
    expectQuat(t.keyAt(1)->value, q2, 0);
    expectQuat(t.keyAt(2)->value, -q3, 0);

    // a negated key becomes the reference
    const KVQuat p2(-1, 0, 0, 0), p3(1, 0, 0, 0);
    KVAnimatedQuat u;
    u.addKey(q1, 0);
    u.addKey(p2, 1);  // negated to (1, 0, 0, 0), now the reference
    u.addKey(p3, 2);  // dot with the new reference > 0: unchanged
    u.fixSigns();
    expectQuat(u.keyAt(1)->value, q1, 0);
    expectQuat(u.keyAt(2)->value, p3, 0);

    KVAnimatedQuat one;
    one.addKey(KVQuat(-1, 0, 0, 0), 0);
    one.fixSigns();  // fewer than two keys: nothing
    EXPECT_EQ(one.keyAt(0)->value.w, -1);
}

// ---- Number track --------------------------------------------------------------------------

TEST(FloatTrack, LinearAndStep) {
    KVAnimatedFloat t;
    ASSERT_EQ(t.addKey(5, 0), 1);
    ASSERT_EQ(t.addKey(7, 1), 1);
    struct Case {
        int interpolate;
        float t;
        float expect;
    } cases[] = {
        {1, 0.5f, 6}, {1, 1, 7}, {1, 0, 5}, {1, 2, 7},
        {0, 0.5f, 5}, {0, 0.99f, 5}, {0, 1, 5},  // step: at the later key's time still the earlier value
        {0, 1.01f, 7},                           // past the last key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interpolate " << c.interpolate << " t " << c.t);
        t.setInterpolate(c.interpolate);
        t.evaluate(c.t, 0);
        EXPECT_NEAR(t.value, c.expect, kTol);
    }
}

TEST(FloatTrack, BeforeFirstKeyKeepsValue) {
    KVAnimatedFloat t;
    t.value = 3;
    t.evaluate(1, 0);  // no keys
    EXPECT_EQ(t.value, 3);
    t.addKey(9, 2);
    t.evaluate(1, 0);
    EXPECT_EQ(t.value, 3);
    t.evaluate(0.5f, 1);  // fmod(0.5, 2) before the key
    EXPECT_EQ(t.value, 3);
    t.evaluate(2, 1);  // fmod(2, 2) = 0: still before the key
    EXPECT_EQ(t.value, 3);
    t.evaluate(2, 0);
    EXPECT_EQ(t.value, 9);
}

TEST(FloatTrack, AddKeyRefusesARepeatedLastValue) {
    KVAnimatedFloat t;
    EXPECT_EQ(t.addKey(5, 0), 1);
    EXPECT_EQ(t.addKey(5, 3), 0);  // whatever its time
    EXPECT_EQ(t.addKey(6, 3), 1);
    EXPECT_EQ(t.addKey(5, 4), 1);  // only the last key counts
    EXPECT_EQ(t.keyCount(), 3u);
}

TEST(FloatTrack, InterpolateIsCopiedButNotAssigned) {
    KVAnimatedFloat src;
    src.setInterpolate(0);
    src.value = 2;
    src.addKey(1, 0);
    KVAnimatedFloat copied(src);
    EXPECT_EQ(copied.interpolate, 0);
    KVAnimatedFloat assigned;
    assigned = src;
    EXPECT_EQ(assigned.interpolate, 1);
    EXPECT_EQ(assigned.value, 2);
    EXPECT_EQ(assigned.keyCount(), 1u);
    RWCollectable* c = src.copy();
    EXPECT_EQ(static_cast<KVAnimatedFloat*>(c)->interpolate, 0);
    delete c;
}

// ---- Rules shared by the three kinds of track ----------------------------------------------

namespace {

// Each key holds one number v: a point track stores (v, 2v, -v), a rotation track a turn of v
// degrees about z, a number track v itself. A blend of two keys is then the blend of their numbers
// for every kind (slerp between two turns about one axis turns by the blended angle).
template <class Track>
struct Kind;

template <>
struct Kind<KVAnimatedPoint> {
    static int add(KVAnimatedPoint& t, float v, float time) { return t.addKey(Point(v, 2 * v, -v), time); }
    static void poison(KVAnimatedPoint& t) { t.value = Point(99, 99, 99); }
    static void run(KVAnimatedPoint& t, float time, int loop) { t.update(time, loop); }
    static void expectNumber(const KVAnimatedPoint& t, float v) { expectPoint(t.value, v, 2 * v, -v, 1e-4f); }
    // before the first key a point track goes to the origin
    static void expectBefore(const KVAnimatedPoint& t) { EXPECT_EQ(t.value, Point(0, 0, 0)); }
};

template <>
struct Kind<KVAnimatedQuat> {
    static int add(KVAnimatedQuat& t, float v, float time) { return t.addKey(KVQuat(Point(0, 0, 1), v), time); }
    static void poison(KVAnimatedQuat& t) { t.value = KVQuat(0.5f, 0.5f, 0.5f, 0.5f); }
    static void run(KVAnimatedQuat& t, float time, int loop) { t.update(time, loop); }
    static void expectNumber(const KVAnimatedQuat& t, float v) { expectQuat(t.value, KVQuat(Point(0, 0, 1), v)); }
    // before the first key a rotation track goes to the identity
    static void expectBefore(const KVAnimatedQuat& t) { expectQuat(t.value, KVQuat(), 0); }
};

template <>
struct Kind<KVAnimatedFloat> {
    static int add(KVAnimatedFloat& t, float v, float time) { return t.addKey(v, time); }
    static void poison(KVAnimatedFloat& t) { t.value = 99; }
    static void run(KVAnimatedFloat& t, float time, int loop) { t.evaluate(time, loop); }
    static void expectNumber(const KVAnimatedFloat& t, float v) { EXPECT_NEAR(t.value, v, 1e-4f); }
    // before the first key a number track keeps what it had
    static void expectBefore(const KVAnimatedFloat& t) { EXPECT_EQ(t.value, 99); }
};

struct KeyDef {
    float time, v;
};

struct EvalCase {
    std::vector<KeyDef> keys;
    int loop;
    float t;
    bool before;   // t (after any wrap) lies before the first key
    float linear;  // the result's number otherwise
    float step;    // the same for a number track in step mode
};

const EvalCase kEvalCases[] = {
    // one key at 2 with loop on: fmod(t, 2) is below 2 for every t, so the key is never reached
    {{{2, 30}}, 1, 0.5f, true, 0, 0},
    {{{2, 30}}, 1, 3, true, 0, 0},
    {{{2, 30}}, 1, 2, true, 0, 0},  // fmod(2, 2) = 0
    {{{2, 30}}, 0, 1.99f, true, 0, 0},
    {{{2, 30}}, 0, 2, false, 30, 30},
    {{{2, 30}}, 0, 50, false, 30, 30},
    // a single key at 0 with loop on: no wrapping, the key's value for every t >= 0
    {{{0, 40}}, 1, 0, false, 40, 40},
    {{{0, 40}}, 1, 0.5f, false, 40, 40},
    {{{0, 40}}, 1, 100, false, 40, 40},
    // keys at 0 and 1 with loop on
    {{{0, 10}, {1, 20}}, 1, 1.5f, false, 15, 10},
    {{{0, 10}, {1, 20}}, 1, 1, false, 10, 10},  // fmod gives 0: the first key, not the last
    {{{0, 10}, {1, 20}}, 1, 0.25f, false, 12.5f, 10},
    {{{0, 10}, {1, 20}}, 1, -0.5f, true, 0, 0},  // fmod keeps the sign
    // the same keys without loop
    {{{0, 10}, {1, 20}}, 0, 1, false, 20, 10},  // step mode: the earlier key even at the later key's time
    {{{0, 10}, {1, 20}}, 0, 1.5f, false, 20, 20},  // past the last key: its value
    {{{0, 10}, {1, 20}}, 0, -0.5f, true, 0, 0},
    // two keys at the same time, then a later one
    {{{1, 10}, {1, 20}, {2, 30}}, 0, 1, false, 10, 10},  // dt = 0: key 0's value
    {{{1, 10}, {1, 20}, {2, 30}}, 0, 1.5f, false, 25, 20},
    {{{1, 10}, {1, 20}, {2, 30}}, 0, 0.5f, true, 0, 0},
    // 5 at 0, 7 at 1
    {{{0, 5}, {1, 7}}, 0, 0.5f, false, 6, 5},
    {{{0, 5}, {1, 7}}, 0, 0.99f, false, 6.98f, 5},
    {{{0, 5}, {1, 7}}, 0, 1.01f, false, 7, 7},
};

template <class Track>
class TrackKinds : public testing::Test {};

using AllTracks = testing::Types<KVAnimatedPoint, KVAnimatedQuat, KVAnimatedFloat>;
TYPED_TEST_SUITE(TrackKinds, AllTracks);

}  // namespace

TYPED_TEST(TrackKinds, EvaluationRules) {
    using K = Kind<TypeParam>;
    for (const EvalCase& c : kEvalCases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, first at " << c.keys[0].time << ", loop "
                                        << c.loop << ", t " << c.t);
        TypeParam track;
        for (const KeyDef& k : c.keys) ASSERT_EQ(K::add(track, k.v, k.time), 1);
        K::poison(track);
        K::run(track, c.t, c.loop);
        if (c.before)
            K::expectBefore(track);
        else
            K::expectNumber(track, c.linear);
        if constexpr (std::is_same_v<TypeParam, KVAnimatedFloat>) {
            SCOPED_TRACE("step mode");
            track.setInterpolate(0);
            K::poison(track);
            K::run(track, c.t, c.loop);
            if (c.before)
                K::expectBefore(track);
            else
                K::expectNumber(track, c.step);
        }
    }
}

TYPED_TEST(TrackKinds, KeyListBookkeeping) {
    using K = Kind<TypeParam>;
    auto* src = new TypeParam();
    EXPECT_EQ(src->hasKeys(), 0);
    EXPECT_EQ(src->duration(), 0);
    src->compactKeys();  // nothing without a list
    EXPECT_EQ(src->keys, nullptr);

    ASSERT_EQ(K::add(*src, 10, 0), 1);
    ASSERT_EQ(K::add(*src, 20, 1.5f), 1);
    ASSERT_EQ(K::add(*src, 30, 2.5f), 1);
    EXPECT_EQ(src->hasKeys(), 1);
    EXPECT_EQ(src->duration(), 2.5f);
    EXPECT_EQ(src->keys->capacity(), RWSortedVector::defaultCapacity);  // the list starts with the kit's default
    src->compactKeys();
    EXPECT_EQ(src->keys->capacity(), 3u);
    EXPECT_EQ(src->keyCount(), 3u);

    // copies (copy slot, copy constructor, assignment) own copies of the keys
    std::unique_ptr<TypeParam> viaSlot(static_cast<TypeParam*>(src->copy()));
    TypeParam viaConstructor(*src);
    TypeParam assigned;
    ASSERT_EQ(K::add(assigned, 1, 7), 1);  // replaced by the assignment
    assigned = *src;
    for (TypeParam* c : {viaSlot.get(), &viaConstructor, &assigned})
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(c->keyAt(i), src->keyAt(i));
    src->clearKeys();
    EXPECT_EQ(src->keys, nullptr);
    EXPECT_EQ(src->hasKeys(), 0);
    EXPECT_EQ(src->duration(), 0);
    delete src;
    for (TypeParam* c : {viaSlot.get(), &viaConstructor, &assigned}) {
        ASSERT_EQ(c->keyCount(), 3u);
        EXPECT_EQ(c->duration(), 2.5f);
        K::run(*c, 2, 0);
        K::expectNumber(*c, 25);
    }
    viaConstructor.clearKeys();
    EXPECT_EQ(assigned.keyCount(), 3u);
}
