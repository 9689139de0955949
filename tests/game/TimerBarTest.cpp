/*
 * Checks the countdown bar: how its x scale follows the time left, what a restart does, and how
 * the bar joins a parent matrix, a scale track and a copy. Each test sets a duration, starts the
 * bar at a scene time and then updates it at later times. The expected x is the time left divided
 * by the duration, and the end time is the start plus the duration. That end time stays in the bar
 * between updates, so the steps of a case must run in order on one bar.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/game/KVTimerBarController.h"

namespace {

TEST(TimerBar, ShrinksOverTime) {
    struct Step {
        float t;
        float wantX;
        // 10 + 30 gives 40, which still stands at exactly 40; the first update past it sets it
        // back to 0.
        float wantEnd;
    };
    struct Case {
        const char* what;
        float duration;
        float startAt;  // < 0: never started
        std::vector<Step> steps;
    } cases[] = {
        {"thirty seconds from 10", 30, 10, {{10, 1, 40}, {25, 0.5f, 40}, {40, 0, 40}, {40.1f, 0, 0}, {50, 0, 0}}},
        {"never started", 30, -1, {{0, 0, 0}, {5, 0, 0}}},
        {"zero duration", 0, 10, {{10, 0, 10}, {10.5f, 0, 0}}},
        // A negative duration (a negative time limit) is divided as it is, not shown as empty.
        {"negative duration", -10, 30, {{10, -1, 20}, {15, -0.5f, 20}, {20.5f, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTimerBarController bar;
        bar.scale.value = Point(7, 2, 3);
        bar.setDuration(c.duration);
        EXPECT_FLOAT_EQ(bar.getDuration(), c.duration);
        if (c.startAt >= 0) bar.start(c.startAt);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.t);
            EXPECT_EQ(bar.update(s.t, Matrix()), 1);
            EXPECT_FLOAT_EQ(bar.scale.value.x, s.wantX);
            EXPECT_FLOAT_EQ(bar.endTime, s.wantEnd);
            EXPECT_FLOAT_EQ(bar.scale.value.y, 2.0f);  // never touched
            EXPECT_FLOAT_EQ(bar.scale.value.z, 3.0f);
            EXPECT_FLOAT_EQ(bar.matrix.m[0], s.wantX);  // composed after the scale is set
        }
    }
}

TEST(TimerBar, RestartJumpsBackToFull) {
    KVTimerBarController bar;
    bar.setDuration(30);
    bar.start(10);
    bar.update(25, Matrix());
    EXPECT_FLOAT_EQ(bar.scale.value.x, 0.5f);
    // A start during a countdown replaces the end: 25 + 30 = 55, so x is (55 - 25) / 30 = 1.
    bar.start(25);
    EXPECT_FLOAT_EQ(bar.endTime, 55.0f);
    bar.update(25, Matrix());
    EXPECT_FLOAT_EQ(bar.scale.value.x, 1.0f);
}

TEST(TimerBar, ComposesWithTheParentAndTheTracks) {
    KVTimerBarController bar;
    bar.setDuration(10);
    bar.start(0);
    bar.position.value = Point(1, 2, 3);
    Matrix parent;
    parent.setTranslation(Point(10, 0, 0));
    // Half of the 10 is left, so x is 0.5. The bar's own translation is not halved: 1 + 10 = 11.
    bar.update(5, parent);
    EXPECT_FLOAT_EQ(bar.matrix.m[0], 0.5f);
    EXPECT_FLOAT_EQ(bar.matrix.m[12], 11.0f);
    EXPECT_FLOAT_EQ(bar.matrix.m[13], 2.0f);
    // A scale track with keys overrides the bar's x scale.
    bar.addScaleKey(Point(4, 4, 4), 0.0f);
    // The countdown alone would give (10 - 6) / 10 = 0.4 here.
    bar.update(6, Matrix());
    EXPECT_FLOAT_EQ(bar.scale.value.x, 4.0f);
    // A copy keeps the running countdown.
    KVTimerBarController copy(bar);
    EXPECT_FLOAT_EQ(copy.endTime, 10.0f);
    EXPECT_FLOAT_EQ(copy.getDuration(), 10.0f);
}

}  // namespace
