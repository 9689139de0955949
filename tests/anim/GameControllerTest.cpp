// Flight, billboard and environment controllers: placement, steering and stored forms.
#include "MatrixSupport.h"
#include "StoreSupport.h"

#include "engine/game/GameClasses.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVTimerBarController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace animtest;

namespace {

// Sets the current values and adds no keys, so an update has nothing to overwrite them with and
// composes the matrix from exactly these.
template <class C>
void place(C& c, const Point& t, const KVQuat& r, const Point& s) {
    c.position.value = t;
    c.rotation.value = r;
    c.scale.value = s;
}

// The controller's own local matrix. It reads the values when called, so after an update that
// plays keys it reflects the evaluated values, not the ones placed earlier.
Matrix trs(const KVTransformController& c) {
    return product({translation(c.position.value), rotationOf(c.rotation.value), scaling(c.scale.value)});
}

// Degrees between the controller's x axis and the plane normal to its reference up.
double rollError(const KVFlightController& c) {
    // The first three elements of the matrix are the rotated x axis, and d is its cosine to the
    // reference up. Without roll the two are perpendicular and the result is 0. With up = +y, a
    // roll of 5 degrees about z gives d = sin 5, acos 85 and a result of -5, so the sign is
    // opposite to the roll. The reference must be a unit vector, or d can leave the range of acos.
    Matrix r;
    c.rotation.value.toMatrix(r);
    const double d = r.m[0] * c.referenceUp.x + r.m[1] * c.referenceUp.y + r.m[2] * c.referenceUp.z;
    return std::acos(d) * 57.29577951308232 - 90.0;
}

const Encoding kBoth[] = {Encoding::Stream, Encoding::File};

}  // namespace

// ---- Flight controller ---------------------------------------------------------------------

TEST(FlightController, NewController) {
    KVFlightController c;
    EXPECT_EQ(c.mode, 0);
    // While this flag is 1 the controller has no reference up yet, which is why referenceUp starts
    // as the zero vector.
    EXPECT_EQ(c.awaitingFirstUpdate, 1);
    EXPECT_EQ(c.orbitYaw, 0);
    EXPECT_EQ(c.orbitPitch, 0);
    EXPECT_EQ(c.referenceUp, Point(0, 0, 0));
    EXPECT_EQ(c.classId(), 0x0477);
}

TEST(FlightController, UpdateComposesAndCapturesTheUpDirection) {
    KVFlightController c;
    place(c, Point(1, 2, 3), KVQuat(Point(0, 0, 1), 30), Point(1, 1, 1));
    const Matrix parent = product({translation(Point(0, 0, -5)), rotationOf(KVQuat(Point(1, 0, 0), 20))});
    EXPECT_EQ(c.update(0, parent), 1);
    expectMatrix(c.matrix, product({parent, trs(c)}));
    EXPECT_EQ(c.awaitingFirstUpdate, 0);
    // Elements 4 to 6 are the y axis of the finished matrix, so the captured direction includes
    // the parent's 20 degree tilt as well as the controller's own 30 degree roll.
    EXPECT_NEAR(c.referenceUp.x, c.matrix.m[4], kTol);
    EXPECT_NEAR(c.referenceUp.y, c.matrix.m[5], kTol);
    EXPECT_NEAR(c.referenceUp.z, c.matrix.m[6], kTol);

    // captured once only
    const Point up = c.referenceUp;
    // An identity parent would yield a different up direction, so an unchanged value proves that
    // the second update did not capture again.
    c.update(1, Matrix());
    EXPECT_EQ(c.referenceUp, up);
}

TEST(FlightController, OrbitTurnsTheWholeFrameAboutTheParentsY) {
    KVFlightController c;
    place(c, Point(0, 0, 10), KVQuat(), Point(1, 1, 1));
    c.orbitYaw = 10;
    c.update(0, Matrix());
    expectMatrix(c.matrix, product({rotationOf(KVQuat(Point(0, 1, 0), 10)), trs(c)}));
    const Point o = c.matrix.transformPoint(Point(0, 0, 0));
    // The position swings round with the frame: (0, 0, 10) turned 10 degrees about y lands at
    // about (1.74, 0, 9.85). Turning the orientation alone would leave the origin at z = 10.
    EXPECT_NEAR(o.x, 10 * std::sin(10 * 3.14159265 / 180), 1e-4f);
    EXPECT_NEAR(o.z, 10 * std::cos(10 * 3.14159265 / 180), 1e-4f);

    c.orbitYaw = 0;
    c.orbitPitch = -30;
    c.update(0, Matrix());
    KVQuat e;
    // The Euler angles are in degrees and x is the pitch, so this is a turn of -30 about x. With
    // the yaw back at 0, no trace of the first update's orbit may remain in the matrix.
    e.fromEuler(Point(-30, 0, 0));
    expectMatrix(c.matrix, product({rotationOf(e), trs(c)}));
}

TEST(FlightController, OrbitTable) {
    // The orbit turn sits between the parent and the controller's own T x R x S; pitch (about x)
    // acts first, then yaw (about y).
    const Matrix parent = product({translation(Point(3, 4, 5)), rotationOf(KVQuat(Point(1, 0, 0), 25))});
    // Each row gives the orbit angles, the parent and the turn they should produce. The last row
    // combines both angles, where swapping the two factors would give another matrix.
    struct Case {
        float yaw, pitch;
        Matrix parent;
        Matrix turn;
    } cases[] = {
        {0, 0, parent, Matrix()},
        {10, 0, Matrix(), rotationOf(KVQuat(Point(0, 1, 0), 10))},
        {10, 0, parent, rotationOf(KVQuat(Point(0, 1, 0), 10))},
        {0, -30, parent, rotationOf(KVQuat(Point(1, 0, 0), -30))},
        {20, 15, parent, product({rotationOf(KVQuat(Point(0, 1, 0), 20)), rotationOf(KVQuat(Point(1, 0, 0), 15))})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << k.yaw << " pitch " << k.pitch);
        KVFlightController c;
        // An offset position, a roll and an unequal scale are used together so that a turn
        // inserted at the wrong place in the product shows up in the matrix.
        place(c, Point(0, 1, 10), KVQuat(Point(0, 0, 1), 35), Point(2, 1, 0.5f));
        c.orbitYaw = k.yaw;
        c.orbitPitch = k.pitch;
        c.update(0, k.parent);
        expectMatrix(c.matrix, product({k.parent, k.turn, trs(c)}));
    }
}

TEST(FlightController, ModeTable) {
    // 0 flies by hand, 1 flies and records, 2 plays the keys back, any other value does neither.
    struct Case {
        std::int32_t mode;
        bool steers, records, plays;
    } cases[] = {
        {0, true, false, false}, {1, true, true, false}, {2, false, false, true},
        {3, false, false, false}, {-1, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        KVFlightController c;
        c.mode = k.mode;
        // Time 1 is a quarter of the way from z = 0 to z = -8, so playback gives z = -2. The value
        // (5, 5, 5) lies off that path, which tells a played position from an untouched one.
        c.addPositionKey(Point(0, 0, 0), 0);
        c.addPositionKey(Point(0, 0, -8), 4);
        c.position.value = Point(5, 5, 5);
        c.update(1, Matrix());
        // Recording adds one key to each of the two tracks at time 1: position goes from 2 keys to
        // 3, rotation from none to 1. In the other modes the counts stay as they were.
        EXPECT_EQ(c.position.keyCount(), k.records ? 3u : 2u);
        EXPECT_EQ(c.rotation.keyCount(), k.records ? 1u : 0u);
        EXPECT_EQ(c.position.value, k.plays ? Point(0, 0, -2) : Point(5, 5, 5));

        const KVQuat before = c.rotation.value;
        // The angles are rates in degrees per unit of time. The update at time 1 left lastTime at
        // 0, so the elapsed time is 2 - 0 and the yaw is 45 * 2 = 90 degrees.
        c.steer(Point(0, 45, 0), 0, 2);  // dt 2: 90 degrees of yaw
        // The time is kept in every mode of the table, including those that ignore the steering,
        // so a later call measures from here and not from 0.
        EXPECT_EQ(c.lastTime, 2);
        if (k.steers) {
            EXPECT_NEAR(c.rotation.value.y, KVQuat(Point(0, 1, 0), 90).y, kTol);
        } else {
            EXPECT_EQ(c.rotation.value.w, before.w);
            EXPECT_EQ(c.rotation.value.y, before.y);
        }
    }
}

TEST(FlightController, RecordingAddsKeysAtEachUpdate) {
    KVFlightController c;
    c.mode = KVFlightController::Recording;
    place(c, Point(1, 0, 0), KVQuat(), Point(1, 1, 1));
    c.update(0, Matrix());
    c.position.value = Point(2, 0, 0);
    c.update(0.5f, Matrix());
    ASSERT_EQ(c.position.keyCount(), 2u);
    EXPECT_EQ(c.rotation.keyCount(), 2u);
    // Recording covers position and rotation but leaves the scale track empty, in line with
    // playback, which does not read it.
    EXPECT_EQ(c.scale.keyCount(), 0u);
    EXPECT_EQ(c.position.keyAt(1)->value, Point(2, 0, 0));
    EXPECT_EQ(c.position.keyAt(1)->time, 0.5f);
}

TEST(FlightController, PlaybackFollowsTheKeysAndIgnoresSteering) {
    KVFlightController c;
    c.mode = KVFlightController::Playback;
    c.addPositionKey(Point(0, 0, 0), 0);
    c.addPositionKey(Point(0, 0, -8), 4);
    c.addScaleKey(Point(5, 5, 5), 0);  // the scale track is never played
    // One quarter of the way from 0 to -8 is -2. The scale stays at its starting value although
    // its track has a key at 0.
    c.update(1, Matrix());
    EXPECT_NEAR(c.position.value.z, -2, kTol);
    EXPECT_EQ(c.scale.value, Point(1, 1, 1));
    c.update(5, Matrix());  // loops by the controller's flag: fmod(5, 4) = 1
    EXPECT_NEAR(c.position.value.z, -2, kTol);

    const Point pos = c.position.value;
    const KVQuat rot = c.rotation.value;
    // Both the rates and the step of 3 would move a hand-flown controller; in playback the call
    // changes nothing but lastTime.
    c.steer(Point(30, 40, 50), 3, 6);
    EXPECT_EQ(c.position.value, pos);
    EXPECT_EQ(c.rotation.value.w, rot.w);
    EXPECT_EQ(c.lastTime, 6);
}

TEST(FlightController, SteeringBeforeTheFirstUpdateOnlyKeepsTheTime) {
    KVFlightController c;
    place(c, Point(0, 0, 0), KVQuat(), Point(1, 1, 1));
    // Until the first update there is no reference up to level against, so the turn and the step
    // of 1 are dropped and not saved up for later.
    c.steer(Point(0, 90, 0), 1, 2);
    EXPECT_EQ(c.lastTime, 2);
    EXPECT_EQ(c.rotation.value.w, 1);
    EXPECT_EQ(c.position.value, Point(0, 0, 0));

    c.update(2, Matrix());
    // At 90 degrees per unit of time, a dt of 1 gives a quarter turn. Had the earlier call not
    // stored its time, dt would be 3 and the turn 270 degrees.
    c.steer(Point(0, 90, 0), 0, 3);  // dt = 1 from the earlier call
    const KVQuat expect(Point(0, 1, 0), 90);
    EXPECT_NEAR(c.rotation.value.w, expect.w, kTol);
    EXPECT_NEAR(c.rotation.value.y, expect.y, kTol);
    EXPECT_EQ(c.position.value, Point(0, 0, 0));  // step 0: only turns
}

TEST(FlightController, StepMovesAlongMinusZ) {
    KVFlightController c;
    place(c, Point(0, 0, 0), KVQuat(Point(0, 1, 0), 90), Point(1, 1, 1));
    c.update(0, Matrix());
    // The step is a distance, not a speed: dt is 0 here, yet the controller still moves by the
    // full 2. The rates are 0 as well, so the heading stays put.
    c.steer(Point(0, 0, 0), 2, 0);
    // facing -z turned 90 degrees about y looks along -x
    EXPECT_NEAR(c.position.value.x, -2, kTol);
    EXPECT_NEAR(c.position.value.z, 0, kTol);
}

TEST(FlightController, LevellingCorrectsRollErrorsAboveTheThreshold) {
    // Rolls are in degrees. The rows at 0.0199 and 0.0201 bracket the threshold on both sides of
    // zero, so a comparison that forgot the sign would fail.
    struct Case {
        float roll;
        bool corrected;
    } cases[] = {{0.015f, false}, {-0.015f, false}, {0.0199f, false}, {-0.0199f, false}, {0.0201f, true},
                 {-0.0201f, true},  {0.03f, true},    {-0.03f, true},    {5, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.roll);
        KVFlightController c;
        place(c, Point(), KVQuat(), Point(1, 1, 1));
        c.update(0, Matrix());  // reference up = +y
        // The roll is set after the update has captured +y, so the reference stays upright while
        // the x axis tilts. Placing it earlier would tilt the reference by the same amount and
        // leave no error to correct.
        c.rotation.value = KVQuat(Point(0, 0, 1), k.roll);
        const double before = rollError(c);
        // With zero rates, step and time, levelling is all that can change the rotation.
        c.steer(Point(0, 0, 0), 0, 0);
        const double after = rollError(c);
        if (k.corrected)
            EXPECT_NEAR(after, 0, 0.005);
        else
            EXPECT_NEAR(after, before, 1e-9);
    }
}

TEST(FlightController, ScaledParentCannotMakeTheLevellingAngleNaN) {
    KVFlightController c;
    place(c, Point(), KVQuat(), Point(1, 1, 1));
    // A parent scale of 3 makes the matrix's y axis three units long, so it has to be normalised
    // when it is captured.
    c.update(0, scaling(Point(3, 3, 3)));
    EXPECT_NEAR(c.referenceUp.y, 1, kTol);  // kept as a unit vector
    c.steer(Point(10, 20, 60), 1, 0.5f);  // a 30 degree roll: 3 sin 30 lies outside acos's range
    EXPECT_TRUE(std::isfinite(c.rotation.value.w));
    EXPECT_TRUE(std::isfinite(c.rotation.value.x));
    EXPECT_TRUE(std::isfinite(c.position.value.z));
    // The tolerance is a little wider than the levelling threshold, because a roll error below
    // that threshold is left as it is.
    EXPECT_NEAR(rollError(c), 0, 0.03);
}

TEST(FlightController, CopyTakesAllFields) {
    KVFlightController c;
    c.mode = 2;
    c.orbitYaw = 3;
    c.orbitPitch = 4;
    c.addPositionKey(Point(1, 1, 1), 1);
    c.update(0, Matrix());
    std::unique_ptr<RWCollectable> copy(c.copy());
    // copy() returns the base class pointer, so the cast also checks that the duplicate is a
    // flight controller and not just its transform part.
    auto* f = dynamic_cast<KVFlightController*>(copy.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, 2);
    EXPECT_EQ(f->orbitYaw, 3);
    EXPECT_EQ(f->orbitPitch, 4);
    // The cleared flag and the reference up must travel together. A copy that waited for a first
    // update again would take its up direction from wherever it happened to be by then.
    EXPECT_EQ(f->awaitingFirstUpdate, 0);
    EXPECT_EQ(f->referenceUp, c.referenceUp);
    EXPECT_EQ(f->position.keyCount(), 1u);
    EXPECT_EQ(f->loop, 1);
    KVFlightController g;
    g = c;
    EXPECT_EQ(g.mode, 2);
    EXPECT_EQ(g.position.keyCount(), 1u);
}

// ---- Billboard and environment -------------------------------------------------------------

TEST(Billboard, IdentityParentGivesTRS) {
    // An identity parent has no turn to take over, so both settings must reduce to the plain local
    // matrix.
    for (int spherical : {0, 1}) {
        KVBillboardController b;
        b.spherical = spherical;
        place(b, Point(1, 2, 3), KVQuat(Point(1, 0, 0), 30), Point(2, 2, 2));
        EXPECT_EQ(b.update(0, Matrix()), 1);
        expectMatrix(b.matrix, trs(b));
    }
}

TEST(Billboard, FollowsTheCameraUnderARotatedParent) {
    const Matrix yaw90 = rotationOf(KVQuat(Point(0, 1, 0), 90));
    const Matrix pitch = rotationOf(KVQuat(Point(1, 0, 0), 30));
    const Matrix camera = product({translation(Point(50, -3, 7)), yaw90});
    // The pitch is on the right and so acts before the yaw, as for a viewer who turns first and
    // then looks up or down.
    const Matrix cameraPitched = product({camera, pitch});
    // With spherical at 0 only the parent's heading is taken over and its pitch is dropped; at 1
    // the whole rotation is used. The yaw rows expect the same turn for both, so the pitched rows
    // are what tells the settings apart.
    struct Case {
        const char* what;
        Matrix parent;
        int spherical;
        Matrix turn;  // expected turn between T and R
    } cases[] = {
        {"yaw, heading only", camera, 0, yaw90},
        {"yaw and pitch, heading only", cameraPitched, 0, yaw90},
        {"yaw, spherical", camera, 1, yaw90},
        {"yaw and pitch, spherical", cameraPitched, 1, product({yaw90, pitch})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVBillboardController b;
        b.spherical = c.spherical;
        place(b, Point(4, 5, 6), KVQuat(Point(0, 0, 1), 15), Point(1, 2, 3));
        b.update(0, c.parent);
        // The turn stands to the right of the translation, so it spins the billboard about its own
        // position and does not carry that position round the origin.
        const Matrix expect = product({translation(b.position.value), c.turn, rotationOf(b.rotation.value),
                                       scaling(b.scale.value)});
        expectMatrix(b.matrix, expect, 1e-5f);
        // the camera's translation never moves a billboard
        EXPECT_NEAR(b.matrix.m[12], 4, kTol);
        EXPECT_NEAR(b.matrix.m[13], 5, kTol);
        EXPECT_NEAR(b.matrix.m[14], 6, kTol);
    }
}

TEST(Billboard, ValuesAsTheyStandNotTheKeys) {
    KVBillboardController b;
    b.addPositionKey(Point(9, 9, 9), 0);
    b.addPositionKey(Point(8, 8, 8), 1);
    b.position.value = Point(1, 1, 1);
    // Evaluating the keys at 0.5 would give 8.5 in each coordinate, so a position still at (1, 1,
    // 1) shows that the track was not played.
    b.update(0.5f, Matrix());
    EXPECT_EQ(b.position.value, Point(1, 1, 1));
    EXPECT_EQ(b.matrix.m[12], 1);
}

TEST(Environment, CentredOnTheViewerWithoutTurning) {
    const Matrix camera = product({translation(Point(50, -3, 7)), rotationOf(KVQuat(Point(0, 1, 0), 90)),
                                   rotationOf(KVQuat(Point(1, 0, 0), 30))});
    KVEnvironController e;
    place(e, Point(0, 1, 0), KVQuat(Point(0, 0, 1), 10), Point(100, 100, 100));
    e.addPositionKey(Point(9, 9, 9), 0);  // never evaluated
    EXPECT_EQ(e.update(2, camera), 1);
    // The parent's translation is kept and its rotation dropped: the origin goes to (50, -3, 7) +
    // (0, 1, 0) = (50, -2, 7). The tolerance is wider because the scale of 100 magnifies rounding.
    expectMatrix(e.matrix, product({translation(Point(50, -3, 7)), trs(e)}), 1e-4f);
    const Point o = e.matrix.transformPoint(Point(0, 0, 0));
    EXPECT_NEAR(o.x, 50, kTol);
    EXPECT_NEAR(o.y, -2, kTol);
    EXPECT_NEAR(o.z, 7, kTol);
}

// ---- Placements worked out ahead -------------------------------------------------------------

// What the estimates made before a world plays work out for a controller at a time is what its
// update gives there (billboards without the viewer's turn, a countdown bar full), and the tracks
// keep their values.
TEST(Placement, MatchesTheUpdateAndLeavesTheTracksAlone) {
    const Matrix parent = product({translation(Point(5, -2, 9)), rotationOf(KVQuat(Point(1, 1, 0), 35))});
    // The placed values differ from the keys, and the tracks cover different spans: position 1 to
    // 3, rotation 1 to 2, scale a single key at 2. The sampled times therefore fall before, inside
    // and after the tracks, which is where estimate and update could disagree.
    const auto keyed = [](KVTransformController& c) {
        place(c, Point(7, 7, 7), KVQuat(Point(0, 0, 1), 5), Point(2, 2, 2));
        c.addPositionKey(Point(0, 0, 0), 1.0f);
        c.addPositionKey(Point(10, -4, 2), 3.0f);
        c.addRotationKey(KVQuat(Point(0, 1, 0), 10), 1.0f);
        c.addRotationKey(KVQuat(Point(0, 1, 0), 80), 2.0f);
        c.addScaleKey(Point(1, 2, 3), 2.0f);
    };
    KVTransformController timed;
    keyed(timed);
    KVFlightController playback;
    keyed(playback);
    // Without this the controller would stay in mode 0 and report its placement as hand flown, as
    // the last part of the test does.
    playback.mode = KVFlightController::Playback;
    KVBillboardController billboard;
    keyed(billboard);
    KVEnvironController environment;
    keyed(environment);
    KVTimerBarController bar;
    place(bar, Point(-1.2f, -0.9f, -2.2f), KVQuat(), Point(0.5f, 1, 1));
    struct Case {
        const char* what;
        KVTransformController* controller;
        KVTransformController::Placement placement;
        bool underParent;  // the billboard's parent would turn it: it is placed without one
    };
    // The table holds addresses, so the controllers above must outlive it; the loop also
    // recognises the countdown bar by its address.
    const Case cases[] = {
        {"transform", &timed, KVTransformController::Placement::Timed, true},
        {"flight, playing back", &playback, KVTransformController::Placement::Timed, true},
        {"billboard", &billboard, KVTransformController::Placement::TurnsToViewer, false},
        {"environment", &environment, KVTransformController::Placement::Timed, true},
        {"countdown bar", &bar, KVTransformController::Placement::Timed, true},
    };
    for (const Case& c : cases) {
        for (float t : {0.0f, 0.5f, 1.5f, 2.5f, 7.0f}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(t));
            EXPECT_EQ(c.controller->placement(), c.placement);
            const Point position = c.controller->position.value, scale = c.controller->scale.value;
            // One branch is a named matrix and the other a temporary, so the expression yields a
            // temporary copy either way. Binding it to a const reference keeps it alive to the end
            // of the loop body.
            const Matrix& from = c.underParent ? parent : Matrix();
            Matrix ahead;
            c.controller->placementAt(t, from, ahead);
            EXPECT_EQ(c.controller->position.value, position);
            EXPECT_EQ(c.controller->scale.value, scale);
            // The update runs on a copy because it writes evaluated values back into the tracks.
            // Run on the original, it would change the state that the next time starts from.
            std::unique_ptr<KVTransformController> played(static_cast<KVTransformController*>(c.controller->copy()));
            if (c.controller == &bar) {
                static_cast<KVTimerBarController*>(played.get())->setDuration(10.0f);
                // Starting the bar at the very time it is updated means that none of its 10 units
                // have elapsed, so it is at full length, as the estimate assumes.
                static_cast<KVTimerBarController*>(played.get())->start(t);
            }
            played->update(t, from);
            expectMatrix(ahead, played->matrix, 1e-4f);
        }
    }
    // Flown by hand, the values as they stand place it.
    KVFlightController hand;
    keyed(hand);
    EXPECT_EQ(hand.placement(), KVTransformController::Placement::HandFlown);
    // The estimate is taken before the update and compared afterwards. The keys added by keyed()
    // must play no part in either, since in mode 0 the position stays at (7, 7, 7).
    Matrix asSet;
    hand.placementAsSet(parent, asSet);
    hand.update(2.5f, parent);
    expectMatrix(asSet, hand.matrix, 1e-4f);
}

// ---- Stored forms --------------------------------------------------------------------------

namespace {

class GameStore : public testing::Test {
protected:
    // Registration happens once, before the first test of the suite, because restoring needs to
    // find classes by the ids in the data.
    static void SetUpTestSuite() { registerGameClasses(); }
};

// The part that the derived controllers share: position, rotation and scale tracks, each with its
// starting value and a nil in place of the key list. It has no outer record of its own, since each
// caller embeds it after the derived class's own leading number.
Bytes unanimatedBaseStream() {
    return B().u32(100)
        .open(0x047B).u32(100).f32(1).f32(1).f32(1).nil().close()
        .open(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).nil().close()
        .open(0x047B).u32(100).f32(1).f32(1).f32(1).nil().close();
}

// The same content in the file form: class ids stand as bare 16-bit numbers, nothing closes a
// record, and a missing key list has its own nil mark.
Bytes unanimatedBaseFile() {
    return B().u32(100)
        .u16(0x047B).u32(100).f32(1).f32(1).f32(1).fileNil()
        .u16(0x047C).u32(100).u32(100).f32(0).f32(0).f32(0).f32(1).fileNil()
        .u16(0x047B).u32(100).f32(1).f32(1).f32(1).fileNil();
}

}  // namespace

TEST_F(GameStore, Bytes) {
    KVFlightController f;
    f.mode = 2;
    f.orbitYaw = 5;  // not stored
    EXPECT_EQ(hex(streamBytes(f)), hex(B().open(0x0477).u32(100).bytes(unanimatedBaseStream()).i32(2).close()));
    EXPECT_EQ(hex(fileBytes(f)), hex(B().magic().u16(0x0477).u32(100).bytes(unanimatedBaseFile()).i32(2)));
    // The 8 extra bytes are the derived class's leading number and its mode, 4 bytes each. The
    // size must match what is written, so a new stored field has to be counted here too.
    EXPECT_EQ(f.storedSize(), KVTransformController().storedSize() + 8);

    KVBillboardController b;
    b.spherical = 1;
    EXPECT_EQ(hex(streamBytes(b)), hex(B().open(0x0485).u32(100).bytes(unanimatedBaseStream()).i32(1).close()));
    EXPECT_EQ(hex(fileBytes(b)), hex(B().magic().u16(0x0485).u32(100).bytes(unanimatedBaseFile()).i32(1)));
    EXPECT_EQ(b.storedSize(), KVTransformController().storedSize() + 8);

    KVEnvironController e;
    EXPECT_EQ(hex(streamBytes(e)), hex(B().open(0x0482).u32(100).bytes(unanimatedBaseStream()).close()));
    EXPECT_EQ(hex(fileBytes(e)), hex(B().magic().u16(0x0482).u32(100).bytes(unanimatedBaseFile())));
    // This controller adds no field of its own, so it grows by just the 4 bytes of its leading
    // number.
    EXPECT_EQ(e.storedSize(), KVTransformController().storedSize() + 4);
}

TEST_F(GameStore, VersionIsReadAndIgnored) {
    const Bytes data = B().open(0x0477).u32(4242).bytes(unanimatedBaseStream()).i32(2).close();
    KVFlightController f;
    ASSERT_TRUE(restoreStream(data, &f).ok);
    EXPECT_EQ(f.mode, 2);
    // The flag has no place in the stored form, so a restored controller still captures its up
    // direction at its first update.
    EXPECT_EQ(f.awaitingFirstUpdate, 1);

    const Bytes bb = B().magic().u16(0x0485).u32(7).bytes(unanimatedBaseFile()).i32(1);
    KVBillboardController b;
    ASSERT_TRUE(restoreFile(bb, &b).ok);
    EXPECT_EQ(b.spherical, 1);
}

TEST_F(GameStore, RoundTrips) {
    for (Encoding e : kBoth) {
        SCOPED_TRACE(name(e));
        KVFlightController f;
        f.mode = 2;
        f.addPositionKey(Point(1, 2, 3), 0);
        f.addPositionKey(Point(3, 2, 1), 1);
        f.addRotationKey(KVQuat(Point(0, 1, 0), 20), 0.5f);
        // In mode 2 this update plays the keys, so the values being stored are evaluated ones and
        // not the starting defaults.
        f.update(0.25f, Matrix());
        KVFlightController f2;
        expectRoundTrip(e, f, f2);
        EXPECT_EQ(f2.position.keyCount(), 2u);

        KVBillboardController b;
        b.spherical = 1;
        b.position.value = Point(1, 2, 3);
        KVBillboardController b2;
        expectRoundTrip(e, b, b2);
        EXPECT_EQ(b2.spherical, 1);

        KVEnvironController v;
        v.scale.value = Point(9, 9, 9);
        KVEnvironController v2;
        expectRoundTrip(e, v, v2);
        EXPECT_EQ(v2.scale.value, Point(9, 9, 9));
    }
}

TEST_F(GameStore, TruncatedFlightControllerFailsCleanly) {
    KVFlightController f;
    f.addPositionKey(Point(1, 2, 3), 0);
    for (Encoding e : kBoth) {
        const Bytes full = save(e, f);
        // The loop stops one short of the full length, so it tries each proper prefix, from empty
        // input to one missing byte. A fresh target each time keeps leftovers of one failed
        // attempt out of the next.
        for (std::size_t n = 0; n < full.size(); ++n) {
            KVFlightController r;
            EXPECT_FALSE(restore(e, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), &r).ok)
                << name(e) << " " << n;
        }
    }
}

TEST_F(GameStore, RegisteredUnderTheirIdsAndNames) {
    struct Case {
        ClassId id;
        const char* name;
    } cases[] = {
        {0x046B, "KVQuat"},
        {0x0476, "KVTransformController"},
        {0x0477, "KVFlightController"},
        {0x0482, "KVEnvironController"},
        {0x0485, "KVBillboardController"},
    };
    for (const Case& c : cases) expectRegistered(c.id, c.name);
}
