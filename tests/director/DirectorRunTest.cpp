// Scripted runs of the director: a fake performance counter ticking at 32 frames per second (at
// the 3.579545 MHz of the classic PC timer, so frame times are not binary fractions), fake keys and
// cursor, a GL recorder in place of the GL library, and tiny worlds written to a scratch folder.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DirectorFakes.h"
#include "DirectorWorlds.h"
#include "GlRecorder.h"
#include "desktop/FrameJobs.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/director/SceneDirector.h"
#include "engine/render/GlBinding.h"
#include "engine/scene/KVCamera.h"
#include "kit/KitErrors.h"
#include "persistence/Persistence.h"
#include "settings/SaverSettings.h"
#include "tests/scene/TriangleObjects.h"
#include "tests/support/WholeFile.h"

namespace {

using directortest::FrameClock;
using directortest::ScratchFolder;
using directortest::WorldSpec;
using directortest::worldBytes;
using directortest::worldStreamBytes;
using directortest::writeWorld;
using testsupport::writeWholeFile;

constexpr float kFrame = 1.0f / 32;

// The reason the director keeps for the last world refused ("none" before any).
std::string lastReason(const SceneDirector& d) {
    return d.lastRefusal ? refusalName(d.lastRefusal->reason()) : "none";
}

class DirectorRun : public ::testing::Test {
protected:
    FrameClock clock;
    SeamOverride<PerformanceCounter> counter{clock};
    FakeInput keys;
    SeamOverride<InputSource> input{keys};
    GlRecorder gl;
    ScratchFolder folder;
    std::unique_ptr<SceneDirector> d;

    void SetUp() override {
        registerGameClasses();
        gl.install(glTable);
        StageTimer::frequency = clock.ticksPerSecond;
        fresh(SceneDirector::Saver);
    }
    void TearDown() override {
        d.reset();
        clearGlFunctions();
    }

    // A new director in a run mode, its window covering (0,0)-(640,480) with the cursor inside.
    void fresh(int runMode) {
        d.reset();
        d = std::make_unique<SceneDirector>();
        d->runMode = runMode;
        d->input.setZones({0, 0, 640, 480});
        keys.moveTo(320, 240);
        keys.releaseAll();
    }
    // What the window's creation does once a scene is loaded.
    void startView() { d->start(640, 480); }
    // One loop turn.
    void step() {
        clock.tick();
        d->frame();
        gl.clear();
    }
    std::string cameraName() const {
        return d->scene.worker.camera ? d->scene.worker.camera->name.str() : std::string("(none)");
    }
    KVFlock* flock(std::size_t i) const { return static_cast<KVFlock*>(d->scene.worker.flocks(i)); }
    // The game plays a level of one flock of 3 creatures with the time limit given; false when the
    // level does not load.
    bool playGameLevel(float timeLimit) {
        WorldSpec spec;
        spec.cameras = {"gameCam"};
        spec.playerCamera = 0;
        spec.flocks = 1;
        spec.boids = 3;
        spec.timeLimit = timeLimit;
        writeWorld(path("demo.tnt"), spec);
        fresh(SceneDirector::Game);
        if (d->loadSceneFile(path("demo.tnt").c_str()) != 1) return false;
        startView();
        return true;
    }
    std::string path(const std::string& name) const { return folder.file(name); }
};

// ---- the gun -----------------------------------------------------------------------------------

TEST_F(DirectorRun, FireHeldInTheGameShootsAgainTheFrameAfterTheGunReloads) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.playerCamera = 0;
    writeWorld(path("demo.tnt"), spec);
    fresh(SceneDirector::Game);
    ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
    startView();

    keys.press(keys::kSpace);
    std::vector<int> shotFrames;
    std::vector<float> shotTimes;
    for (int f = 1; f <= 64; ++f) {
        step();
        if (d->gunFired) {  // the game loop reads and clears it
            shotFrames.push_back(f);
            shotTimes.push_back(d->frameTime);
            d->gunFired = 0;
        }
    }
    ASSERT_GE(shotFrames.size(), 2u);
    EXPECT_EQ(shotFrames.front(), 1);
    for (std::size_t i = 1; i < shotFrames.size(); ++i) {
        // 0.16 s is 5.12 frames: the gun reloads in the sixth frame and fires in the seventh.
        EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], 7) << "shot " << i;
        EXPECT_GE(shotTimes[i] - shotTimes[i - 1], 0.16f);
    }
    EXPECT_EQ(shotFrames.size(), 10u);

    std::size_t rockets = 0;
    for (RWCollectable* o : d->scene.worker.opaqueObjects)
        if (o && o->classId() == KVRocket::kClassId) ++rockets;
    EXPECT_EQ(rockets, shotFrames.size());

    keys.release(keys::kSpace);
    for (int f = 0; f < 20; ++f) {
        step();
        EXPECT_EQ(d->gunFired, 0);
    }
    EXPECT_EQ(d->userControl, 1);  // the game never hands control back
}

TEST_F(DirectorRun, ScreenSaverFiresEveryHalfSecondWithoutInput) {
    writeWorld(path("calm.tnt"), WorldSpec{});
    ASSERT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
    startView();
    std::vector<float> shots;
    for (int f = 0; f < 32 * 12; ++f) {
        step();
        if (d->gunFired) {
            shots.push_back(d->frameTime);
            d->gunFired = 0;
        }
    }
    ASSERT_GE(shots.size(), 20u);
    EXPECT_GE(shots.front(), 0.5f);
    EXPECT_LE(shots.front(), 0.5f + 2 * kFrame + 1e-4f);
    // The shot is asked for at the first frame at least 0.5 s after the last request and fires
    // one frame later: never sooner (in particular no extra shot when "time + 0.5" rounds up).
    for (std::size_t i = 1; i < shots.size(); ++i) {
        const float gap = shots[i] - shots[i - 1];
        EXPECT_GE(gap, 0.5f - 1e-4f) << "shot " << i << " at " << shots[i];
        EXPECT_LE(gap, 0.5f + kFrame + 1e-4f) << "shot " << i << " at " << shots[i];
    }
    EXPECT_EQ(d->userControl, 0);
}

TEST_F(DirectorRun, TheGunKeepsItsIntervalWhenALoopingSceneStartsOver) {
    // A shot shortly before the end of a looping scene: its reload must not outlast the gun
    // interval once the clock has started over at 0, nor end sooner than the interval.
    struct Case {
        const char* what;
        int runMode;
        bool holdFire;
        float duration;  // a shot falls within 0.16 s of the end in the first round
        int maxGapFrames;
    };
    const Case cases[] = {
        {"game, fire held", SceneDirector::Game, true, 1.5f, 8},
        {"screen saver autoplay", SceneDirector::Saver, false, 1.1f, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldSpec spec;
        spec.cameras = {"gameCam"};
        spec.playerCamera = 0;
        spec.duration = c.duration;
        writeWorld(path("loop.tnt"), spec);
        fresh(c.runMode);
        ASSERT_EQ(d->loadSceneFile(path("loop.tnt").c_str()), 1);
        startView();
        ASSERT_NE(d->looping, 0);
        if (c.holdFire) keys.press(keys::kSpace);
        std::vector<int> shotFrames;
        int loops = 0;
        float previous = 0.0f;
        for (int f = 1; f <= 32 * 6; ++f) {
            step();
            if (d->frameTime < previous) ++loops;
            previous = d->frameTime;
            if (d->gunFired) {
                shotFrames.push_back(f);
                d->gunFired = 0;
            }
        }
        EXPECT_GE(loops, 3);
        ASSERT_FALSE(shotFrames.empty());
        EXPECT_GT(shotFrames.back(), 32 * 6 - c.maxGapFrames) << "the gun stopped after frame " << shotFrames.back();
        for (std::size_t i = 1; i < shotFrames.size(); ++i) {
            const int gap = shotFrames[i] - shotFrames[i - 1];
            EXPECT_LE(gap, c.maxGapFrames) << "shot " << i;
            EXPECT_GE(gap, 6) << "shot " << i;  // 0.16 s of wall time at least
        }
    }
}

// ---- steering and looking ----------------------------------------------------------------------

TEST_F(DirectorRun, ArrowsTurnTheCameraThroughItsFlightControllersOrbitAngles) {
    writeWorld(path("calm.tnt"), WorldSpec{});
    ASSERT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
    startView();
    ASSERT_EQ(d->playerSteers, 0);
    auto* view = static_cast<KVFlightController*>(d->scene.worker.camera->controller);
    struct Press {
        int key;
        int frames;
    };
    for (Press p : {Press{keys::kLeft, 3}, Press{keys::kUp, 2}, Press{keys::kRight, 1}, Press{keys::kDown, 5}}) {
        keys.press(p.key);
        for (int f = 0; f < p.frames; ++f) step();
        keys.release(p.key);
    }
    step();
    EXPECT_FLOAT_EQ(d->lookYaw, -3.0f + 1.0f);
    EXPECT_FLOAT_EQ(d->lookPitch, -2.0f + 5.0f);
    EXPECT_FLOAT_EQ(view->orbitYaw, -2.0f);
    EXPECT_FLOAT_EQ(view->orbitPitch, 3.0f);
    EXPECT_EQ(d->pitchRate, 0.0f);
    EXPECT_EQ(d->yawRate, 0.0f);

    d->nextCamera();
    EXPECT_EQ(d->lookYaw, 0.0f);
    EXPECT_EQ(d->lookPitch, 0.0f);
    step();
    EXPECT_EQ(view->orbitYaw, 0.0f);
}

TEST_F(DirectorRun, ArrowsSteerThePlayerAtSixtyFiveDegreesPerSecond) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.playerCamera = 0;
    writeWorld(path("demo.tnt"), spec);
    struct Case {
        int flipY;
        int key;
        int axis;    // 0 pitch (about X), 1 yaw (about Y)
        int sign;
    };
    const Case cases[] = {
        {0, keys::kUp, 0, +1},   {1, keys::kUp, 0, -1},   {0, keys::kDown, 0, -1},
        {1, keys::kDown, 0, +1}, {0, keys::kLeft, 1, +1}, {1, keys::kRight, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flipY " << c.flipY << " key " << c.key);
        fresh(SceneDirector::Game);
        d->flipY = c.flipY;
        ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
        startView();
        KVFlightController* player = dynamic_cast<KVFlightController*>(d->scene.worker.playerController);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->mode, KVFlightController::HandFlying);
        step();  // the first update fixes the player's up direction
        const float before = d->frameTime;
        keys.press(c.key);
        step();
        keys.releaseAll();
        const double dt = d->frameTime - before;
        const double expected = std::sin(65.0 * dt / 2.0 * 3.14159265358979323846 / 180.0);
        const KVQuat& q = player->rotation.value;
        EXPECT_NEAR(c.axis == 0 ? q.x : q.y, c.sign * expected, 2e-5);
        EXPECT_NEAR(c.axis == 0 ? q.y : q.x, 0.0, 1e-6);
        EXPECT_NEAR(q.z, 0.0, 1e-6);
    }
}

TEST_F(DirectorRun, UserControlInTheScreenSaverEndsSixSecondsAfterTheLastArrow) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    writeWorld(path("demo.tnt"), spec);
    ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
    startView();
    ASSERT_EQ(d->playerSteers, 1);
    KVFlightController* player = dynamic_cast<KVFlightController*>(d->scene.worker.playerController);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->mode, KVFlightController::Playback);

    for (int f = 0; f < 40; ++f) step();
    keys.press(keys::kLeft);
    const float lastSeen = d->frameTime;  // the arrow is read before the frame's time moves on
    step();
    keys.release(keys::kLeft);
    EXPECT_EQ(d->userControl, 1);
    EXPECT_EQ(player->mode, KVFlightController::HandFlying);

    int shotsWhileControlled = 0;
    float endedAt = -1.0f;
    for (int f = 0; f < 32 * 8 && endedAt < 0; ++f) {
        step();
        if (d->gunFired) {
            ++shotsWhileControlled;
            d->gunFired = 0;
        }
        if (!d->userControl) endedAt = d->frameTime;
    }
    EXPECT_GE(endedAt, lastSeen + 6.0f);
    EXPECT_LT(endedAt, lastSeen + 6.0f + kFrame + 1e-4f);
    EXPECT_EQ(player->mode, KVFlightController::Playback);
    // A shot already on its way when the user took over is the only one.
    EXPECT_LE(shotsWhileControlled, 1);

    // Fire while the player steers takes control too, and shoots.
    keys.press(keys::kSpace);
    step();
    keys.release(keys::kSpace);
    EXPECT_EQ(d->userControl, 1);
    EXPECT_EQ(player->mode, KVFlightController::HandFlying);
    EXPECT_EQ(d->gunFired, 1);
}

TEST_F(DirectorRun, PreviewAndInactiveInputReadNoKeys) {
    writeWorld(path("calm.tnt"), WorldSpec{});
    struct Case {
        const char* what;
        int runMode;
        bool cursorInside;
    };
    for (const Case& c : {Case{"preview", SceneDirector::Preview, true}, Case{"cursor off the window", SceneDirector::Saver, false}}) {
        SCOPED_TRACE(c.what);
        fresh(c.runMode);
        ASSERT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
        startView();
        if (!c.cursorInside) keys.moveTo(700, 10);
        keys.press(keys::kLeft);
        for (int f = 0; f < 4; ++f) step();
        EXPECT_EQ(d->lookYaw, 0.0f);
        EXPECT_EQ(d->userControl, 0);
    }
}

TEST_F(DirectorRun, CameraKeysResetTheLookAnglesAndFindTheGameCamera) {
    WorldSpec spec;
    spec.cameras = {"cam", "gameCam", "other"};
    writeWorld(path("tour.tnt"), spec);
    ASSERT_EQ(d->loadSceneFile(path("tour.tnt").c_str()), 1);
    startView();
    struct Case {
        bool next;
        const char* shown;
        int playerSteers;
    };
    const Case cases[] = {{true, "gameCam", 1}, {false, "cam", 0}, {false, "other", 0}, {true, "cam", 0}};
    for (const Case& c : cases) {
        d->lookPitch = 4.0f;
        d->lookYaw = -2.0f;
        if (c.next)
            d->nextCamera();
        else
            d->previousCamera();
        EXPECT_EQ(cameraName(), c.shown);
        EXPECT_EQ(d->playerSteers, c.playerSteers) << c.shown;
        EXPECT_EQ(d->lookPitch, 0.0f);
        EXPECT_EQ(d->lookYaw, 0.0f);
        if (c.playerSteers) {
            EXPECT_EQ(d->scene.worker.playerController, d->scene.worker.camera->controller);
        }
        step();
    }
}

TEST_F(DirectorRun, PausedFramesReadInputButLeaveTimeAlone) {
    writeWorld(path("calm.tnt"), WorldSpec{});
    ASSERT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
    startView();
    for (int f = 0; f < 5; ++f) step();
    const float before = d->frameTime;
    d->togglePause();
    keys.press(keys::kLeft);
    for (int f = 0; f < 5; ++f) step();
    keys.release(keys::kLeft);
    EXPECT_EQ(d->frameTime, before);
    EXPECT_EQ(d->lookYaw, -5.0f);
    EXPECT_EQ(d->gunFired, 0);
    d->togglePause();
    step();
    EXPECT_NEAR(d->frameTime, before + kFrame, 1e-4f);
}

TEST_F(DirectorRun, ScreenshotKeys) {
    writeWorld(path("calm.tnt"), WorldSpec{});
    ASSERT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
    startView();
    ScratchFolder shots;
    for (int f = 0; f < 10; ++f) step();
    const float seriesStart = d->sceneTime;

    // F4: a TGA file per frame and 1/24 s of scene time per frame, whatever the wall time.
    d->toggleSnapshotSeries(shots.prefix().c_str());
    ASSERT_NE(d->snapshotBuffer, nullptr);
    for (int f = 0; f < 48; ++f) step();
    EXPECT_NEAR(d->sceneTime, seriesStart + 2.0f, 1e-3f);
    EXPECT_TRUE(std::filesystem::exists(shots.file("scrn0000.tga")));
    EXPECT_TRUE(std::filesystem::exists(shots.file("scrn0047.tga")));
    EXPECT_FALSE(std::filesystem::exists(shots.file("scrn0048.tga")));
    // F4 again: the clock goes on from where the series began.
    d->toggleSnapshotSeries(shots.prefix().c_str());
    EXPECT_EQ(d->snapshotBuffer, nullptr);
    step();
    EXPECT_NEAR(d->frameTime, seriesStart + kFrame, 1e-3f);

    // F3: one JPEG; the time spent writing it does not count.
    const float before = d->frameTime;
    d->takeSnapshot(shots.prefix().c_str());
    EXPECT_EQ(d->snapshotBuffer, nullptr);
    EXPECT_TRUE(std::filesystem::exists(shots.file("scrn0000.jpg")));
    step();
    EXPECT_NEAR(d->frameTime, before + kFrame, 1e-3f);

    // F3 during a series ends the series.
    d->toggleSnapshotSeries(shots.prefix().c_str());
    step();
    d->takeSnapshot(shots.prefix().c_str());
    EXPECT_EQ(d->snapshotBuffer, nullptr);
    const float after = d->frameTime;
    step();
    step();
    EXPECT_GT(d->frameTime, after);
    EXPECT_LT(d->frameTime, after + 3 * kFrame);
}

// ---- timed stages ------------------------------------------------------------------------------

TEST_F(DirectorRun, CameraChangesEveryThirtySecondsWithoutInput) {
    WorldSpec spec;
    spec.cameras = {"one", "two", "three"};
    writeWorld(path("tour.tnt"), spec);
    ASSERT_EQ(d->loadSceneFile(path("tour.tnt").c_str()), 1);
    startView();
    std::vector<std::pair<std::string, float>> changes;
    std::string shown = cameraName();
    float previous = 0.0f;
    while (d->frameTime < 61.0f) {
        previous = d->frameTime;
        step();
        if (cameraName() != shown) {
            shown = cameraName();
            changes.emplace_back(shown, d->frameTime);
            EXPECT_LE(previous, changes.size() == 1 ? 30.0f : changes[0].second + 30.0f);
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].first, "two");
    EXPECT_GT(changes[0].second, 30.0f);
    EXPECT_LT(changes[0].second, 30.0f + kFrame + 1e-4f);
    EXPECT_EQ(changes[1].first, "three");
    EXPECT_GT(changes[1].second, changes[0].second + 30.0f);
    EXPECT_LT(changes[1].second, changes[0].second + 30.0f + kFrame + 1e-4f);
}

TEST_F(DirectorRun, TimedStagesComeDueWhenALoopingSceneStartsOverBeforeThem) {
    // Scenes that loop every 4 s: a scene switch after 15 s, a camera change after 30 s and the
    // end of user control 6 s after an arrow pressed just before the loop point all lie beyond
    // the scene's end. They must still come due after that much play, not wait for a scene time
    // the clock never reaches.
    constexpr float kLoop = 4.0f;
    struct Case {
        const char* what;
        std::function<double()> begin;  // loads and starts; returns the wall time counted from
        std::function<bool()> due;
        double after;                   // seconds of play until it is due
    };
    const Case cases[] = {
        {"scene switch",
         [&] {
             for (const char* n : {"a", "b"}) {
                 WorldSpec spec;
                 spec.cameras = {std::string("cam") + n};
                 spec.duration = kLoop;
                 writeWorld(path(std::string(n) + ".tnt"), spec);
             }
             d->autoSwitchScenes = 1;
             d->setSwitchMinutes(0.25f);  // 15 s
             d->scanScenes(path("a.tnt").c_str());
             EXPECT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
             startView();
             return clock.seconds();
         },
         [&] { return cameraName() == "camb"; }, 15.0},
        {"camera change",
         [&] {
             WorldSpec spec;
             spec.cameras = {"one", "two", "three"};
             spec.duration = kLoop;
             writeWorld(path("tour.tnt"), spec);
             EXPECT_EQ(d->loadSceneFile(path("tour.tnt").c_str()), 1);
             startView();
             return clock.seconds();
         },
         [&] { return cameraName() == "two"; }, 30.0},
        {"end of user control",
         [&] {
             WorldSpec spec;
             spec.duration = kLoop;
             writeWorld(path("calm.tnt"), spec);
             EXPECT_EQ(d->loadSceneFile(path("calm.tnt").c_str()), 1);
             startView();
             while (d->frameTime < kLoop - 0.25f) step();
             // The arrow counts from the last frame's time, one frame before this one.
             const double pressed = clock.seconds() - 1.0 / 32;
             keys.press(keys::kLeft);
             step();
             keys.releaseAll();
             EXPECT_EQ(d->userControl, 1);
             d->gunFired = 0;
             return pressed;
         },
         [&] { return d->userControl == 0; }, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(SceneDirector::Saver);
        const double from = c.begin();
        ASSERT_NE(d->looping, 0);
        int loops = 0;
        float previous = d->frameTime;
        double dueAt = -1.0;
        while (clock.seconds() < from + c.after + 10.0) {
            step();
            if (d->frameTime < previous) ++loops;
            previous = d->frameTime;
            if (c.due()) {
                dueAt = clock.seconds();
                break;
            }
        }
        if (dueAt < 0.0) {
            ADD_FAILURE() << "not due after " << loops << " loops";
            continue;
        }
        EXPECT_GE(loops, 1);
        // Never sooner; later by at most the frame each loop loses at its restart.
        EXPECT_GE(dueAt - from, c.after - 1e-3);
        EXPECT_LE(dueAt - from, c.after + (loops + 2) / 32.0 + 1e-3);
        // Autoplay goes on: the gun fires within the next second.
        bool fired = false;
        for (int f = 0; f < 32 && !fired; ++f) {
            step();
            fired = d->gunFired != 0;
        }
        EXPECT_TRUE(fired);
    }
}

TEST_F(DirectorRun, PlayedFlockTimesOutOnScheduleAndRestarts) {
    ASSERT_TRUE(playGameLevel(2.0f));
    ASSERT_EQ(flock(0)->childCount(), 3u);
    EXPECT_EQ(flock(0)->timeLimit, 2.0f);

    std::vector<float> timeOuts;
    float restartedAt = 0.0f;
    float previous = 0.0f;
    while (d->frameTime < 7.0f) {
        previous = d->frameTime;
        step();
        if (d->outcome) {
            EXPECT_EQ(d->outcome, 1);
            EXPECT_GT(d->frameTime - restartedAt, 2.0f);
            EXPECT_LE(previous - restartedAt, 2.0f);
            timeOuts.push_back(d->frameTime);
            restartedAt = d->frameTime;
            d->outcome = 0;  // the game loop reads and clears it
            EXPECT_EQ(flock(0)->childCount(), 3u);
            EXPECT_EQ(flock(0)->gameFlag, 1);
        }
    }
    EXPECT_EQ(timeOuts.size(), 3u);
    EXPECT_EQ(d->levelIndex, 0);  // a lost level plays the same level again
}

// A restart of the played flock in a frame that asks for more creatures than a world may hold
// refuses the world there: the game goes on with the empty scene and keeps the reason.
TEST_F(DirectorRun, AWorldRefusedInAFrameLeavesItsReason) {
    ASSERT_TRUE(playGameLevel(1.0f));
    flock(0)->boidCount = static_cast<std::int32_t>(KVWorker::kMaxCreatures) + 1;
    while (d->frameTime < 3.0f && d->scene.worker.root.childCount() > 0) step();
    EXPECT_EQ(d->scene.worker.root.childCount(), 0u);
    EXPECT_EQ(lastReason(*d), "creatures");
    for (int f = 0; f < 3; ++f) step();
}

TEST_F(DirectorRun, ScreenSaverGivesAPlayedFlockSixtySeconds) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.flocks = 2;
    spec.timeLimit = 2.0f;
    writeWorld(path("demo.tnt"), spec);
    ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
    EXPECT_EQ(flock(0)->timeLimit, 60.0f);
    EXPECT_EQ(flock(1)->timeLimit, 60.0f);
    startView();
    float firstTimeOut = -1.0f;
    while (d->frameTime < 61.0f && firstTimeOut < 0) {
        step();
        if (d->outcome == 1) firstTimeOut = d->frameTime;
    }
    EXPECT_GT(firstTimeOut, 60.0f);
    EXPECT_LT(firstTimeOut, 60.0f + kFrame + 1e-4f);
}

TEST_F(DirectorRun, GameEventsBecomeOutcomeAndSoundFlags) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.playerCamera = 0;
    spec.flocks = 3;
    writeWorld(path("demo.tnt"), spec);
    fresh(SceneDirector::Game);
    ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
    startView();
    step();

    // The played flock ran empty: it raised won and dropped its game flag.
    flock(0)->gameFlag = 0;
    d->won = 1;
    step();
    EXPECT_EQ(d->outcome, 2);
    EXPECT_EQ(d->won, 0);
    EXPECT_EQ(d->timedOut, 0);
    EXPECT_EQ(flock(0)->gameFlag, 1);
    EXPECT_EQ(flock(0)->childCount(), 3u);
    EXPECT_EQ(flock(1)->gameFlag, 0);

    // A time-out while the win is still unread keeps the win.
    d->timedOut = 1;
    step();
    EXPECT_EQ(d->outcome, 2);
    EXPECT_EQ(d->timedOut, 0);
    d->outcome = 0;
    d->timedOut = 1;
    step();
    EXPECT_EQ(d->outcome, 1);

    d->exploded = 1;
    d->explosionDistance = 12.5f;
    step();
    EXPECT_EQ(d->exploded, 0);
    EXPECT_EQ(d->explosionSound, 1);
    EXPECT_EQ(d->levelIndex, 0);
}

// ---- levels ------------------------------------------------------------------------------------

TEST_F(DirectorRun, GameLoadChoosesLevelPartAndFlockFromTheStoredLevel) {
    WorldSpec spec;
    spec.cameras = {"gameCam"};
    spec.playerCamera = 0;
    spec.flocks = 3;
    writeWorld(path("demo.tnt"), spec);
    struct Case {
        std::int32_t level, useLevel;
        std::int32_t levelIndex, part, flock;
    };
    const Case cases[] = {
        {8, 1, 2, 1, 2}, {9, 1, 3, 2, 0}, {9, 0, 0, 1, 0}, {4, 1, 4, 2, 1}, {13, 1, 1, 1, 1}, {-4, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " useLevel " << c.useLevel);
        fresh(SceneDirector::Game);
        SaverSettings settings(0);
        settings.level = c.level;
        settings.useLevel = c.useLevel;
        d->applySettings(settings);
        ASSERT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 1);
        EXPECT_EQ(d->levelIndex, c.levelIndex);
        EXPECT_EQ(d->scene.selectedPart, c.part);
        EXPECT_EQ(d->scene.worker.flockIndex, c.flock);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(flock(i)->gameFlag, static_cast<int>(i) == c.flock ? 1 : 0) << "flock " << i;
        EXPECT_EQ(d->gameScene, 1);
        EXPECT_EQ(d->playerSteers, 1);
    }
}

TEST_F(DirectorRun, OnlyALowerCaseDemoInThePathMakesAGameScene) {
    WorldSpec spec;
    spec.flocks = 2;
    spec.timeLimit = 5.0f;
    struct Case {
        const char* name;
        int game;
    };
    for (const Case& c : {Case{"MyDemo.tnt", 0}, Case{"demo-level.tnt", 1}, Case{"a_demo_b.tnt", 1}, Case{"DEMO.tnt", 0}}) {
        writeWorld(path(c.name), spec);
        ASSERT_EQ(d->loadSceneFile(path(c.name).c_str()), 1);
        EXPECT_EQ(d->gameScene, c.game) << c.name;
        // Only a game scene in the screen saver has its flock limits capped.
        EXPECT_EQ(flock(0)->timeLimit, c.game ? 60.0f : 5.0f) << c.name;
    }
}

#ifdef VANTREL_BIN_DIR
TEST_F(DirectorRun, AuthoredGameLevelReadsBothParts) {
    std::string demo;
    for (const auto& entry : std::filesystem::directory_iterator(VANTREL_BIN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.find("demo") != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".tnt")
            demo = entry.path().string();
    }
    if (demo.empty()) GTEST_SKIP() << "no authored game level in " << VANTREL_BIN_DIR;
    for (std::int32_t level : {0, 3, 8, 9}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        fresh(SceneDirector::Game);
        d->level = level;
        d->useLevel = 1;
        ASSERT_EQ(d->loadSceneFile(demo.c_str()), 1);
        EXPECT_EQ(d->scene.selectedPart, level % 6 > 2 ? 2 : 1);
        EXPECT_FALSE(d->scene.worker.flocks.isEmpty());
        EXPECT_EQ(d->scene.worker.flockIndex, level % 3);
        EXPECT_NE(d->scene.worker.playerController, nullptr);
    }
}
#endif

// ---- scene switching ---------------------------------------------------------------------------

class SceneSwitching : public DirectorRun {
protected:
    void writeThree() {
        for (const char* n : {"a", "b", "c"}) {
            WorldSpec spec;
            spec.cameras = {std::string("cam") + n};
            writeWorld(path(std::string(n) + ".tnt"), spec);
        }
    }
    void beginSaver(float minutes, const std::string& first = "a.tnt") {
        d->autoSwitchScenes = 1;
        d->setSwitchMinutes(minutes);
        d->scanScenes(path(first).c_str());
        d->loadSceneFile(path(first).c_str());
        startView();
    }
};

TEST_F(SceneSwitching, SwitchesAfterThePeriodKeepingTheWindowsViewSize) {
    writeThree();
    beginSaver(0.25f);  // 15 s
    ASSERT_EQ(d->sceneCount(), 3);
    EXPECT_EQ(d->displayWidth, 800);
    std::vector<std::string> shown;
    std::vector<double> wallTimes;
    const double begun = clock.seconds();
    std::string current = cameraName();
    while (shown.size() < 3) {
        step();
        ASSERT_LT(clock.seconds(), begun + 60.0) << "no switch";
        if (cameraName() != current) {
            current = cameraName();
            shown.push_back(current);
            wallTimes.push_back(clock.seconds());
            EXPECT_EQ(d->width, 640);
            EXPECT_EQ(d->height, 480);
            EXPECT_EQ(d->frameTime, 0.0f);
            EXPECT_EQ(d->scenePath, KitString(path(std::string(1, current.back()) + ".tnt").c_str()));
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"camb", "camc", "cama"}));
    EXPECT_EQ(d->sceneIndex, 0);
    double last = begun;
    for (double t : wallTimes) {
        EXPECT_GE(t - last, 15.0);
        EXPECT_LT(t - last, 15.0 + 2.0 / 32);
        last = t;
    }
}

TEST_F(SceneSwitching, NoSwitchWhenSwitchingIsOff) {
    writeThree();
    beginSaver(0.25f);
    d->autoSwitchScenes = 0;
    const double until = clock.seconds() + 16.0;
    while (clock.seconds() < until) step();
    EXPECT_EQ(cameraName(), "cama");
}

TEST_F(SceneSwitching, AStoredPeriodOfNoMinutesDoesNotSwitchEveryFrame) {
    writeThree();
    SaverSettings settings(1);
    settings.autoSwitchScenes = 1;
    settings.switchScenesMinutes = 0;
    d->applySettings(settings);
    d->scanScenes(path("a.tnt").c_str());
    ASSERT_EQ(d->autoSwitchScenes, 1);
    ASSERT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
    startView();
    int switches = 0;
    for (int f = 0; f < 32 * 3; ++f) {
        step();
        if (cameraName() != "cama") ++switches;
    }
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(d->sceneIndex, 0);
    EXPECT_EQ(d->switchPeriod, 60.0f);
}

// Damaged scene files, and the reason the director keeps for each.
struct Corruption {
    const char* what;
    std::function<std::vector<unsigned char>(std::vector<unsigned char>)> apply;
    RefusalReason reason;
};

const Corruption kCorruptions[] = {
    {"empty file", [](std::vector<unsigned char>) { return std::vector<unsigned char>{}; }, RefusalReason::NotAScene},
    {"three bytes", [](std::vector<unsigned char> b) { b.resize(3); return b; }, RefusalReason::CutRecord},
    {"cut in half", [](std::vector<unsigned char> b) { b.resize(b.size() / 2); return b; }, RefusalReason::CutRecord},
    {"last byte missing", [](std::vector<unsigned char> b) { b.pop_back(); return b; }, RefusalReason::CutRecord},
    {"wrong magic", [](std::vector<unsigned char> b) { b[0] ^= 0x5A; return b; }, RefusalReason::NotAScene},
    // The scene's layout version follows the file's mark and the scene's class id.
    {"a newer scene layout", [](std::vector<unsigned char> b) { b[6] += 1; return b; }, RefusalReason::Version},
    {"camera of an unknown class", [](std::vector<unsigned char> b) {
         // The camera's record names class 0x046A; make it a class nobody registered.
         for (std::size_t i = 8; i + 1 < b.size(); ++i)
             if (b[i] == 0x6A && b[i + 1] == 0x04) {
                 b[i] = 0xFF;
                 b[i + 1] = 0x7F;
                 break;
             }
         return b;
     }, RefusalReason::Class},
    {"text", [](std::vector<unsigned char>) {
         const std::string t = "this is not a world\n";
         return std::vector<unsigned char>(t.begin(), t.end());
     }, RefusalReason::NotAScene},
};

TEST_F(SceneSwitching, ACorruptSceneIsSkippedAndTheRunGoesOn) {
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.what);
        fresh(SceneDirector::Saver);
        writeThree();
        WorldSpec spec;
        spec.cameras = {"camb"};
        ASSERT_TRUE(writeWholeFile(path("b.tnt"), c.apply(worldBytes(spec))));
        beginSaver(0.05f);  // 3 s
        EXPECT_EQ(cameraName(), "cama");
        std::vector<std::string> shown;
        std::string current = cameraName();
        const double until = clock.seconds() + 7.0;
        while (clock.seconds() < until) {
            step();
            if (cameraName() != current) shown.push_back(current = cameraName());
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"camc", "cama"}));
        EXPECT_EQ(d->sceneIndex, 0);
        EXPECT_EQ(lastReason(*d), refusalName(c.reason));
    }
}

// The game keeps the reason of a load refused, and its line says what was wrong.
TEST_F(DirectorRun, ARefusedLoadLeavesItsReason) {
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.what);
        fresh(SceneDirector::Game);
        EXPECT_EQ(lastReason(*d), "none");
        ASSERT_TRUE(writeWholeFile(path("demo.tnt"), c.apply(worldBytes(WorldSpec{}))));
        EXPECT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 0);
        EXPECT_EQ(lastReason(*d), refusalName(c.reason));
        EXPECT_GT(std::string(d->lastRefusal->what()).size(), std::string(refusalName(c.reason)).size() + 2);
    }
    // A world that loads leaves the last reason as it was.
    writeWorld(path("good.tnt"), WorldSpec{});
    EXPECT_EQ(d->loadSceneFile(path("good.tnt").c_str()), 1);
    EXPECT_EQ(lastReason(*d), "not a scene");
}

TEST_F(SceneSwitching, CorruptConfiguredSceneAtStart) {
    writeThree();
    ASSERT_TRUE(writeWholeFile(path("b.tnt"), {1, 2, 3, 4, 5, 6, 7, 8}));
    // The screen saver starts with the next scene that loads.
    d->scanScenes(path("b.tnt").c_str());
    EXPECT_EQ(d->loadSceneFile(path("b.tnt").c_str()), 0);
    EXPECT_EQ(cameraName(), "camc");
    EXPECT_EQ(d->sceneIndex, 2);
    startView();
    for (int f = 0; f < 10; ++f) step();

    // The game shows an empty world, not a half-read one.
    fresh(SceneDirector::Game);
    ASSERT_TRUE(writeWholeFile(path("demo.tnt"), [] {
        WorldSpec spec;
        spec.flocks = 2;
        std::vector<unsigned char> b = worldBytes(spec);
        b.resize(b.size() * 3 / 4);
        return b;
    }()));
    EXPECT_EQ(d->loadSceneFile(path("demo.tnt").c_str()), 0);
    EXPECT_EQ(d->scene.worker.camera, nullptr);
    EXPECT_TRUE(d->scene.worker.flocks.isEmpty());
    EXPECT_EQ(d->scene.worker.root.childCount(), 0u);
    startView();
    for (int f = 0; f < 10; ++f) step();
}

TEST_F(SceneSwitching, NothingLoadableFallsBackToTheBuiltinWorld) {
    writeThree();
    beginSaver(0.05f);
    for (const char* n : {"a.tnt", "b.tnt", "c.tnt"}) ASSERT_TRUE(writeWholeFile(path(n), {0x88, 0x88}));
    // Without a built-in world: an empty scene, and frames go on.
    EXPECT_EQ(d->nextScene(), 1);
    EXPECT_EQ(d->scene.worker.camera, nullptr);
    for (int f = 0; f < 5; ++f) step();

    WorldSpec builtin;
    builtin.cameras = {"builtinCam"};
    const std::vector<unsigned char> bytes = worldStreamBytes(builtin);
    d->setBuiltinWorld(bytes.data(), bytes.size());
    EXPECT_EQ(d->nextScene(), 1);
    EXPECT_EQ(cameraName(), "builtinCam");
    EXPECT_EQ(d->gameScene, 0);
    EXPECT_EQ(d->width, 640);
    for (int f = 0; f < 5; ++f) step();
    d->setBuiltinWorld(nullptr, 0);
}

// A scene that loads but asks its start for more creatures than a start makes is refused there:
// the screen saver goes on with the next listed scene, the game with the empty scene.
TEST_F(SceneSwitching, AWorldRefusedAtItsStartGivesWayToTheNextScene) {
    writeThree();
    WorldSpec greedy;
    greedy.cameras = {"cama"};
    greedy.flocks = 1;
    greedy.boids = static_cast<int>(KVWorker::kMaxCreatures) + 1;
    writeWorld(path("a.tnt"), greedy);
    beginSaver(0.25f);
    EXPECT_EQ(cameraName(), "camb");
    EXPECT_EQ(d->sceneIndex, 1);
    EXPECT_EQ(lastReason(*d), "creatures");
    for (int f = 0; f < 5; ++f) step();
    EXPECT_EQ(cameraName(), "camb");

    fresh(SceneDirector::Game);
    ASSERT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
    startView();
    EXPECT_EQ(lastReason(*d), "creatures");
    EXPECT_STREQ(d->lastRefusal->what(), "creatures: 257 creatures, 256 allowed");
    EXPECT_EQ(d->scene.worker.camera, nullptr);
    EXPECT_TRUE(d->scene.worker.flocks.isEmpty());
    for (int f = 0; f < 5; ++f) step();
}

// Frames that stay slow (every counter read a tenth of a second, so each stage takes that long):
// the twentieth in a row makes the world give way as a refused one does, in the screen saver to
// the next listed scene, in the game to the empty scene. A fast frame in between starts the count
// again.
TEST_F(SceneSwitching, AWorldWhoseFramesStaySlowGivesWay) {
    writeThree();
    beginSaver(60.0f);
    const auto slowFrames = [this](int n) {
        clock.ticksPerRead = clock.ticksPerSecond / 10;
        for (int f = 0; f < n; ++f) step();
        clock.ticksPerRead = 0;
    };
    slowFrames(SceneDirector::kSlowFramesInARow - 1);
    step();
    slowFrames(SceneDirector::kSlowFramesInARow - 1);
    EXPECT_EQ(cameraName(), "cama");
    EXPECT_EQ(lastReason(*d), "none");
    slowFrames(1);
    EXPECT_EQ(cameraName(), "camb");
    EXPECT_EQ(d->slowFrames, 0);
    EXPECT_EQ(lastReason(*d), "slow frames");

    fresh(SceneDirector::Game);
    ASSERT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
    startView();
    slowFrames(SceneDirector::kSlowFramesInARow);
    EXPECT_EQ(d->scene.worker.camera, nullptr);
    EXPECT_EQ(d->scene.worker.root.childCount(), 0u);
    for (int f = 0; f < 3; ++f) step();
}

// One frame of more than two seconds (its three stage times, every counter read taking the given
// time) is enough: the world gives way at once, in the screen saver to the next listed scene, in the
// game to the empty scene. A frame under that counts as one slow frame only.
TEST_F(SceneSwitching, OneVerySlowFrameGivesWayAtOnce) {
    writeThree();
    struct Case {
        double secondsPerRead;
        bool givesWay;
    };
    for (const std::int32_t runMode : {SceneDirector::Saver, SceneDirector::Game}) {
        for (const Case& c : {Case{0.6, false}, Case{0.7, true}}) {
            SCOPED_TRACE(::testing::Message() << "run mode " << runMode << ", " << c.secondsPerRead << " s a read");
            fresh(runMode);
            if (runMode == SceneDirector::Saver) {
                beginSaver(60.0f);
            } else {
                ASSERT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
                startView();
            }
            ASSERT_EQ(cameraName(), "cama");
            clock.ticksPerRead = static_cast<std::int64_t>(c.secondsPerRead * static_cast<double>(clock.ticksPerSecond));
            step();
            clock.ticksPerRead = 0;
            const float spent = d->transformTimer.last + d->renderTimer.last + d->collideTimer.last;
            EXPECT_EQ(spent > SceneDirector::kVerySlowFrameSeconds, c.givesWay) << spent << " s";
            if (!c.givesWay) {
                EXPECT_EQ(cameraName(), "cama");
                EXPECT_EQ(d->slowFrames, 1);
            } else if (runMode == SceneDirector::Saver) {
                EXPECT_EQ(cameraName(), "camb");
                EXPECT_EQ(d->slowFrames, 0);
            } else {
                EXPECT_EQ(d->scene.worker.camera, nullptr);
                EXPECT_EQ(d->scene.worker.root.childCount(), 0u);
            }
            EXPECT_EQ(lastReason(*d), c.givesWay ? "slow frames" : "none");
            for (int f = 0; f < 3; ++f) step();
        }
    }
}

// A world of small triangles ahead of the camera, started, and what a frame of it drew.
class LateFrames : public DirectorRun {
protected:
    static constexpr int kObjects = 64;

    void SetUp() override {
        DirectorRun::SetUp();
        writeWorld(path("a.tnt"), WorldSpec{});
        ASSERT_EQ(d->loadSceneFile(path("a.tnt").c_str()), 1);
        KVWorker& content = d->scene.worker;
        for (int i = 0; i < kObjects; ++i) {
            // Half a unit apart, five units ahead of the camera.
            KVObject* o = scenetest::triangleOfRadius("ahead", 0.1f);
            o->controller = new KVTransformController;
            o->controller->position.value =
                Point(0.5f * static_cast<float>(i % 8) - 2.0f, 0.5f * static_cast<float>(i / 8) - 2.0f, -5.0f);
            content.addNode(o, content.camera);
        }
        startView();
    }
    // The frame drew every object and was shown, or stopped at its first look at the input and was
    // not shown.
    void expectDrawn(bool whole) const {
        const int drawn = gl.count("glCallList");
        if (whole) {
            EXPECT_GE(drawn, kObjects);
        } else {
            EXPECT_LT(drawn, static_cast<int>(SceneRenderer::kInputCheckInterval));
        }
        EXPECT_EQ(gl.count("SwapBuffers") + gl.count("wglSwapBuffers"), whole ? 1 : 0);
    }
};

// The performance counter of the fixture, with a hook that runs once at the next read (on the
// thread that reads it).
class HookedCounter : public PerformanceCounter {
public:
    explicit HookedCounter(PerformanceCounter& inner) : inner_(inner) {}
    std::function<void()> atNextRead;
    std::int64_t now() override {
        if (std::function<void()> hook = std::exchange(atNextRead, nullptr)) hook();
        return inner_.now();
    }
    std::int64_t frequency() override { return inner_.frequency(); }

private:
    PerformanceCounter& inner_;
};

// A frame that runs late leaves out what it has not drawn yet once input waits, and its swap, so
// that the program answers the input at once; a late frame without input, and a frame on time,
// draw all and are shown.
TEST_F(LateFrames, ALateFrameStopsDrawingWhenInputWaits) {
    struct Case {
        bool late;
        bool input;
        bool whole;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << (c.late ? "late" : "on time") << (c.input ? ", input waits" : ""));
        gl.clear();
        clock.tick();
        keys.waiting = c.input;
        clock.ticksPerRead = c.late ? clock.ticksPerSecond / 10 : 0;
        d->frame();
        clock.ticksPerRead = 0;
        expectDrawn(c.whole);
    }
    keys.waiting = false;
}

// With frames on a thread of their own, input waits in the window thread's queue, never in the
// frame thread's: the director reads the signal that the window thread raises as input arrives
// (FrameInput). Here the frame runs on a thread of its own and the test, as the window thread,
// raises the signal once the frame has begun (or not): a late frame is cut by the signal, and input
// in the frame thread's own queue does not count.
TEST_F(LateFrames, ALateFrameIsCutByTheSignalOfTheWindowThread) {
    InputSignal signal;
    FrameInput frameInput(keys, signal);
    SeamOverride<InputSource> input{frameInput};
    HookedCounter counter(clock);
    SeamOverride<PerformanceCounter> hooked{counter};
    keys.waiting = true;
    for (const bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "signal raised" : "no signal");
        gl.clear();
        signal.clear();
        clock.tick();
        std::promise<void> began;
        std::promise<void> goOn;
        std::future<void> goOnLater = goOn.get_future();
        counter.atNextRead = [&] {
            began.set_value();
            goOnLater.wait();
        };
        clock.ticksPerRead = clock.ticksPerSecond / 10;
        std::thread frameThread([this] { d->frame(); });
        began.get_future().wait();
        if (raised) signal.raise();
        goOn.set_value();
        frameThread.join();
        clock.ticksPerRead = 0;
        expectDrawn(!raised);
    }
    keys.waiting = false;
}

TEST_F(DirectorRun, LoadSceneFileRejectsMissingAndUnreadablePaths) {
    writeWorld(path("good.tnt"), WorldSpec{});
    std::filesystem::create_directory(path("folder.tnt"));
    for (const std::string& p : {std::string(), path("missing.tnt"), path("folder.tnt")}) {
        EXPECT_EQ(d->loadSceneFile(p.c_str()), 0) << p;
        EXPECT_EQ(d->scene.worker.camera, nullptr) << p;
    }
    EXPECT_EQ(d->loadSceneFile(path("good.tnt").c_str()), 1);
    EXPECT_EQ(d->sceneFile, KitString(path("good.tnt").c_str()));
}

TEST_F(DirectorRun, BuiltinWorldFromAStream) {
    WorldSpec spec;
    spec.cameras = {"gameCam", "other"};
    const std::vector<unsigned char> bytes = worldStreamBytes(spec);
    struct Case {
        const char* what;
        std::size_t size;
        int result;
    };
    const Case cases[] = {{"whole", bytes.size(), 1}, {"cut short", bytes.size() - 7, 0}, {"nothing", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(SceneDirector::Preview);
        d->userControl = 1;
        MemoryStreamBuffer buffer(bytes.data(), c.size);
        BinaryInStream stream(&buffer);
        EXPECT_EQ(d->loadSceneFromStream(stream), c.result);
        EXPECT_EQ(d->userControl, 0);
        EXPECT_EQ(cameraName(), c.result ? "gameCam" : "(none)");
        EXPECT_EQ(d->playerSteers, c.result);
        startView();
        for (int f = 0; f < 5; ++f) step();
    }
    // A stream that is already failed is not read at all.
    fresh(SceneDirector::Preview);
    MemoryStreamBuffer buffer(bytes.data(), bytes.size());
    BinaryInStream stream(&buffer);
    stream.clear(2);
    EXPECT_EQ(d->loadSceneFromStream(stream), 0);
    EXPECT_EQ(d->nextAutoFireTime, SceneDirector::kAutoFireSeconds);
}

// ---- settings ----------------------------------------------------------------------------------

TEST(DirectorSettings, ApplySettingsCopiesTheRecord) {
    StageTimer::frequency = 1;
    SaverSettings s(1);
    s.switchMode = 0;
    s.autoSwitchScenes = 1;
    s.switchScenesMinutes = 7;
    s.width = 1024;
    s.height = 768;
    s.bitsPerPixel = 32;
    s.level = 11;
    s.useLevel = 1;
    s.playMusic = 0;
    s.playEffects = 0;
    s.scene = "C:\\w\\x.tnt";
    s.cdrom = "E:";
    s.flipY = 1;
    s.playWave = 2;
    s.waveFile = "C:\\s.wav";
    s.help = "C:\\h\\index.htm";
    s.joyStick = 2;
    SceneDirector d;
    d.applySettings(s);
    EXPECT_EQ(d.switchMode, 0);
    EXPECT_EQ(d.autoSwitchScenes, 1);
    EXPECT_EQ(d.switchMinutes, 7.0f);
    EXPECT_EQ(d.switchPeriod, 420.0f);
    EXPECT_EQ(d.displayWidth, 1024);
    EXPECT_EQ(d.displayHeight, 768);
    EXPECT_EQ(d.displayBits, 32);
    EXPECT_EQ(d.level, 11);
    EXPECT_EQ(d.useLevel, 1);
    EXPECT_EQ(d.playMusic, 0);
    EXPECT_EQ(d.playEffects, 0);
    EXPECT_EQ(d.sceneFile, KitString("C:\\w\\x.tnt"));
    EXPECT_EQ(d.cdrom, KitString("E:"));
    EXPECT_EQ(d.flipY, 1);
    EXPECT_EQ(d.playWave, 2);
    EXPECT_EQ(d.waveFile, KitString("C:\\s.wav"));
    EXPECT_EQ(d.help, KitString("C:\\h\\index.htm"));
    EXPECT_EQ(d.joyStick, 2);

    // loadSettings sets the record's flavour from the run mode before loading.
    for (std::int32_t mode : {0, 1, 2}) {
        d.runMode = mode;
        d.loadSettings(s);
        EXPECT_EQ(s.flavour, mode);
        EXPECT_EQ(d.displayWidth, 1024);  // natively nothing is stored: the fields keep their values
    }
}

TEST(DirectorSettings, SwitchPeriodFromTheStoredMinutes) {
    StageTimer::frequency = 1;
    // Stored minutes: the page offers 1 to 100; a 0 or negative value (the dialog stores 0 for a
    // text that is no number, an unsigned number over 2^31 reads back negative) or one beyond what
    // the scene clock counts takes the default of one minute instead of a period of no time.
    struct Stored {
        std::int32_t minutes;
        float period;
    };
    const Stored stored[] = {
        {1, 60.0f},    {15, 900.0f},  {100, 6000.0f}, {100000, 6000000.0f},
        {0, 60.0f},    {-1, 60.0f},   {-30, 60.0f},   {INT_MIN, 60.0f},      {INT_MAX, 60.0f},
    };
    for (const Stored& c : stored) {
        SaverSettings s(1);
        s.switchScenesMinutes = c.minutes;
        SceneDirector d;
        d.applySettings(s);
        EXPECT_EQ(d.switchPeriod, c.period) << c.minutes;
        EXPECT_EQ(d.switchMinutes * 60.0f, c.period) << c.minutes;
    }
    struct Given {
        float minutes;
        float period;
    };
    const Given given[] = {
        {0.25f, 15.0f}, {0.05f, 3.0f},  {-0.0f, 60.0f}, {1e-30f, 60.0f},
        {std::nanf(""), 60.0f}, {INFINITY, 60.0f}, {-INFINITY, 60.0f}, {1e30f, 60.0f},
    };
    for (const Given& c : given) {
        SceneDirector d;
        d.setSwitchMinutes(c.minutes);
        EXPECT_FLOAT_EQ(d.switchPeriod, c.period) << c.minutes;
    }
}

TEST(DirectorSettings, ConstructionDefaults) {
    StageTimer::frequency = 1;
    SceneDirector d;
    EXPECT_EQ(d.scene.worker.host(), &d);
    EXPECT_EQ(d.displayWidth, 800);
    EXPECT_EQ(d.displayHeight, 600);
    EXPECT_EQ(d.displayBits, 16);
    EXPECT_EQ(d.switchMode, 1);
    EXPECT_EQ(d.playMusic, 1);
    EXPECT_EQ(d.autoSwitchScenes, 0);
    EXPECT_EQ(d.nextAutoFireTime, 0.5f);
    EXPECT_EQ(d.nextCameraTime, 30.0f);
    EXPECT_EQ(d.idleEndTime, 6.0f);
    EXPECT_EQ(d.fireInterval, 0.16f);
    EXPECT_EQ(d.input.active, 0);
    EXPECT_EQ(d.input.inputMode, SceneInput::Keyboard);
    EXPECT_EQ(d.sceneCount(), 0);
}

}  // namespace
