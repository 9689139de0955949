// The director's decisions that need no scene: the level, flock and part of a game load, the
// folder a scene path lists, and the autoplay's test for a clock that went back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/director/SceneDirector.h"

namespace {

TEST(DirectorRules, LevelFlockAndPartForStoredLevels) {
    struct Case {
        std::int32_t current, level, useLevel;
        std::int32_t levelIndex, flock, part;
    };
    const Case cases[] = {
        {0, 8, 1, 2, 2, 1},   // level 8: third level of its group, third flock
        {0, 9, 1, 3, 0, 2},   // levels 3 to 5 read the second part
        {0, 5, 1, 5, 2, 2},
        {0, 10, 1, 4, 1, 2},
        {0, 12, 1, 0, 0, 1},  // a new group of six starts over
        {0, 9, 0, 0, 0, 1},   // without useLevel the first level whatever is stored
        {0, 0, 1, 0, 0, 1},
        {3, 8, 1, 3, 0, 2},   // a later load of the run keeps its level and plays flock 0
        {1, 0, 0, 1, 0, 1},
        // A negative stored level plays the first level, never a negative index or flock.
        {0, -1, 1, 0, 0, 1},
        {0, -9, 1, 0, 0, 1},
        {0, INT_MIN, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const LevelChoice got = chooseLevel(c.current, c.level, c.useLevel);
        EXPECT_EQ(got.levelIndex, c.levelIndex) << "current " << c.current << " level " << c.level << " useLevel " << c.useLevel;
        EXPECT_EQ(got.flock, c.flock) << "current " << c.current << " level " << c.level << " useLevel " << c.useLevel;
        EXPECT_EQ(got.part, c.part) << "current " << c.current << " level " << c.level << " useLevel " << c.useLevel;
    }
}

TEST(DirectorRules, FolderListedForAScenePath) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\worlds\\a.tnt", "C:\\worlds\\"},
        {"/home/me/worlds/a.TNT", "/home/me/worlds/"},  // the extension in any case
        // Mixed separators: the last of either kind, never a folder further up.
        {"worlds/sub\\a.tnt", "worlds/sub\\"},
        {"C:/Korvane\\Worlds\\a.tnt", "C:/Korvane\\Worlds\\"},
        {"C:\\Korvane/Worlds\\sub/a.tnt", "C:\\Korvane/Worlds\\sub/"},
        {"C:\\worlds/a.tnt", "C:\\worlds/"},
        {"a.tnt", ""},                                  // a bare name: the current folder
        {"demo.tnt", ""},
        {"C:\\x.tnt\\", "C:\\x.tnt\\"},                 // separator last: unchanged
        {"C:\\worlds\\", "C:\\worlds\\"},               // no ".tnt": taken as the folder
        {"C:\\worlds", "C:\\worlds"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sceneFolder(c.path), KitString(c.folder)) << c.path;
}

TEST(DirectorRules, ClockWentBackIgnoresRoundingOfTheNextShotTime) {
    // Every frame time of a long run at irregular rates: "t + 0.5" is never taken for a step back,
    // although for many of these times the rounded sum lies beyond half a second from t.
    int roundedBeyondHalf = 0;
    for (int hz : {24, 30, 32, 60, 75, 144}) {
        const double frame = 1.0 / hz + 1e-7;
        for (double seconds = 0.0; seconds < 6000.0; seconds += frame * 97) {
            const float t = static_cast<float>(seconds);
            const float next = t + 0.5f;
            if (next - t > 0.5f) ++roundedBeyondHalf;
            ASSERT_FALSE(autoFireTimeWentBack(next, t)) << "t = " << t;
        }
    }
    EXPECT_GT(roundedBeyondHalf, 0) << "the sweep should meet rounded sums";

    struct Case {
        float next, t;
        bool wentBack;
    };
    const Case cases[] = {
        {0.5f, 0.0f, false},
        {10.5f, 10.0f, false},
        {10.2f, 10.0f, false},
        {0.5f, 0.0f - 1.0f / 32, true},   // one frame back
        {10.5f, 3.0f, true},              // a loop
        {12.0f, 0.0f, true},              // a new scene
        {6000.5f, 5999.97f, true},        // one frame back late in a long run
    };
    for (const Case& c : cases) EXPECT_EQ(autoFireTimeWentBack(c.next, c.t), c.wentBack) << c.next << " at " << c.t;
}

}  // namespace
