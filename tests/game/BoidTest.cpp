#include <gtest/gtest.h>

#include <cmath>

#include "GameTestUtil.h"

using namespace gametest;

namespace {

struct BoidCase {
    const char* what;
    // state at entry
    Point heading, force, alignment, target, position;
    std::int32_t neighbours;
    float speed, cruise, drag, boost, pitch, roll;
    float dt;
    // expected after one update
    Point wantHeading, wantPosition;
    float wantSpeed, wantPitch, wantRoll;
};

TEST(BoidUpdate, SingleSteps) {
    const float s = 0.19611274f, c = 0.98058136f;  // sin and cos of 0.02 attitude units
    const BoidCase cases[] = {
        // Flying straight at the target: no turn, the boost after the clamp, one second forward.
        {"target ahead", {0, 0, -1}, {}, {}, {0, 0, -10}, {0, 0, 0}, 0, 1, 1, 0, 0.1f, 0, 0, 1,
         {0, 0, -1}, {0, 0, -1.03f}, 1.03f, 0, 0},
        // A strong upward force: one pitch step up (0.02 units = 11.31 degrees), drag costs speed.
        {"climbing force with drag", {0, 0, -1}, {0, 3, 0}, {}, {0, 0, 0}, {0, 0, 0}, 0, 2, 2, 1, 0.1f, 0, 0, 1,
         {0, s, -c}, {0, s * 1.9802f, -c * 1.9802f}, 1.9802f, 0.02f, 0},
        {"diving force", {0, 0, -1}, {0, -3, 0}, {}, {0, 0, 0}, {0, 0, 0}, 0, 2, 2, 0, 0, 0, 0, 0,
         {0, -s, -c}, {0, 0, 0}, 2, -0.02f, 0},
        // A target to the right: the turn rate goes negative, yaw and bank follow.
        {"target to the side", {0, 0, -1}, {}, {}, {10, 0, 0}, {0, 0, 0}, 0, 1, 1, 0, 0.1f, 0, 0, 1,
         {0.0034523f, 0.0001193f, -0.999994f}, {0.0034523f, 0.0001193f, -0.999994f}, 1, 0, -0.00175f},
        // D.y exactly 1.8 is not a climb: the pitch decays.
        {"threshold is strict", {0, 0, -1}, {0, 1.8f, 0}, {}, {0, 0, 0}, {0, 0, 0}, 0, 1, 1, 0, 0, 0.5f, 0, 0,
         {0, std::sin(0.49f * 9.869604f), -std::cos(0.49f * 9.869604f)}, {0, 0, 0}, 1, 0.49f, 0},
        {"pitch limit", {0, 0, -1}, {0, 5, 0}, {}, {0, 0, 0}, {0, 0, 0}, 0, 1, 1, 0, 0, 0.79f, 0, 0,
         {0, std::sin(0.8f * 9.869604f), -std::cos(0.8f * 9.869604f)}, {0, 0, 0}, 1, 0.8f, 0},
        // Speed relaxes only 1 % per step and is raised to half the cruise speed.
        {"speed floor", {0, 0, -1}, {}, {}, {0, 0, 0}, {0, 0, 0}, 0, 0, 1, 0, 0, 0, 0, 0,
         {0, 0, -1}, {0, 0, 0}, 0.5f, 0, 0},
        // Clamped to five times the cruise speed, then boosted past it.
        {"boost after the clamp", {0, 0, -1}, {}, {}, {0, 0, -5}, {0, 0, 0}, 0, 10, 1, 0, 10, 0, 0, 0,
         {0, 0, -1}, {0, 0, 0}, 8, 0, 0},
        // Two neighbours: (sum / 2 - heading) x 1.5 = (1.5, 0, 0) to the right, no target pull.
        {"alignment from neighbours", {0, 0, -1}, {}, {2, 0, -2}, {0, 0, 0}, {0, 0, 0}, 2, 1, 1, 0, 0, 0, 0, 0,
         {0.0034523f, 0.0001193f, -0.999994f}, {0, 0, 0}, 1, 0, -0.00175f},
        // Roll decays inside the dead band.
        {"roll decays", {0, 0, -1}, {}, {}, {0, 0, -1}, {0, 0, 0}, 0, 1, 1, 0, 0, 0, 0.1f, 0,
         {}, {0, 0, 0}, 1, 0, 0.098f},
    };
    for (const BoidCase& k : cases) {
        SCOPED_TRACE(k.what);
        KVBoidController b(10.0f);
        b.heading = k.heading;
        b.force = k.force;
        b.alignment = k.alignment;
        b.target = k.target;
        b.position.value = k.position;
        b.scale.value = Point(1, 1, 1);
        b.neighbourCount = k.neighbours;
        b.speed = k.speed;
        b.cruiseSpeed = k.cruise;
        b.climbDrag = k.drag;
        b.boostGain = k.boost;
        b.attitude.x = k.pitch;
        b.roll = k.roll;
        Matrix parent;
        parent.setTranslation(Point(100, 100, 100));  // never read
        EXPECT_EQ(b.update(10.0f + k.dt, parent), 1);
        EXPECT_FLOAT_EQ(b.lastTime, 10.0f + k.dt);
        EXPECT_NEAR(b.attitude.x, k.wantPitch, 1e-6f);
        EXPECT_NEAR(b.roll, k.wantRoll, 1e-6f);
        EXPECT_NEAR(b.attitude.y, b.roll * 0.2f, 1e-7f);  // yaw starts at 0
        EXPECT_FLOAT_EQ(b.attitude.z, -2.0f * b.roll);
        EXPECT_NEAR(b.speed, k.wantSpeed, 1e-5f);
        if (k.wantHeading != Point()) expectNear(b.heading, k.wantHeading, 2e-5f, "heading");
        expectNear(b.position.value, k.wantPosition, 2e-5f, "position");
        // The matrix shows the position from before the move.
        expectNear(Point(b.matrix.m[12], b.matrix.m[13], b.matrix.m[14]), k.position, 0.0f, "matrix");
    }
}

TEST(BoidUpdate, ScaleEntersTheMatrixNotTheHeading) {
    KVBoidController b(0.0f);
    b.heading = Point(0, 0, -1);
    b.target = Point(0, 0, -1);
    b.position.value = Point(0, 0, 0);
    b.scale.value = Point(2, 3, 4);
    b.update(0.0f, Matrix());
    EXPECT_FLOAT_EQ(b.matrix.m[0], 2.0f);
    EXPECT_FLOAT_EQ(b.matrix.m[5], 3.0f);
    EXPECT_FLOAT_EQ(b.matrix.m[10], 4.0f);
    expectNear(b.heading, Point(0, 0, -1), 0.0f);
}

}  // namespace
