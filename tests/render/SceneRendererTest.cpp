// The renderer's clock, cameras, projection, fog, statistics text and scene reading, with the GL
// call recorder in the table and a counter that moves only when the test says so.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlRecorder.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/render/GlBinding.h"
#include "engine/render/RendererStatistics.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/KVCamera.h"
#include "persistence/BinaryFile.h"
#include "persistence/ClassFactory.h"
#include "persistence/ObjectRecords.h"
#include "platform/seams/FakeSeams.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace {

// Drives one SceneRenderer per test through its public fields and methods, with time taken from a
// fake counter and GL calls going to a recorder. The fixture wires both in before the renderer is
// built and takes them out after it is deleted, because the counter seam, glTable and
// StageTimer::frequency belong to the whole process. A test typically moves the counter, calls the
// renderer, then compares its fields or the recorded calls. The scene-reading tests at the end
// extend the fixture with a scratch folder and a saved world, whose bytes the last of them damages
// before reading.
class RendererTest : public ::testing::Test {
protected:
    RendererTest() {
        counter.ticksPerSecond = 1000;
        StageTimer::frequency = 0;  // the renderer's timers read the fake counter's frequency
        // Held by pointer rather than as a plain member, so that the destructor decides when the
        // override ends: after the renderer is gone.
        useCounter = new SeamOverride<PerformanceCounter>(counter);
        gl.install(glTable);
        renderer = new SceneRenderer;
    }
    ~RendererTest() override {
        delete renderer;
        clearGlFunctions();
        delete useCounter;
        // Zeroed again so that a frequency taken from this fake does not carry over into later
        // tests in the process.
        StageTimer::frequency = 0;
    }

    KVCamera* addCamera(const char* name, float fov = 45.0f, float nearDistance = 3.0f, float farDistance = 30.0f) {
        auto* camera = new KVCamera(name);
        camera->fieldOfView = fov;
        camera->nearDistance = nearDistance;
        camera->farDistance = farDistance;
        // Cameras enter worker.cameras in the order they are added, and the cycling tests count on
        // that order. Tests that need a current camera choose it with setCamera.
        renderer->scene.worker.addNode(camera, nullptr);
        return camera;
    }

    // With 1000 ticks per second, 2.25 s becomes 2250 ticks. The value is absolute, so a test can
    // also jump the counter; with ticksPerSecond at 0 it always gives 0 ticks.
    void setSeconds(double seconds) { counter.ticks = static_cast<std::int64_t>(seconds * counter.ticksPerSecond); }

    FakeCounter counter;
    SeamOverride<PerformanceCounter>* useCounter = nullptr;
    GlRecorder gl;
    SceneRenderer* renderer = nullptr;
};

// ---- clock ----

TEST_F(RendererTest, PauseStopsTheClockAndResumeGoesOnFromThePause) {
    SceneRenderer& r = *renderer;
    setSeconds(100);
    r.clock.begin();
    setSeconds(103);
    EXPECT_FLOAT_EQ(r.currentTime(), 3.0f);

    r.togglePause();
    EXPECT_EQ(r.paused, 1);
    setSeconds(108);  // paused for 5 s
    EXPECT_FLOAT_EQ(r.currentTime(), 3.0f);

    r.togglePause();
    EXPECT_EQ(r.paused, 0);
    setSeconds(110);
    EXPECT_FLOAT_EQ(r.currentTime(), 5.0f);  // 3 at the pause + 2 since the resume

    // A second pause counts the same way.
    r.togglePause();
    // The 90 s between the pause at 110 and the resume at 200 do not count: 5 s at the pause plus
    // 1 s since the resume gives 6.
    setSeconds(200);
    r.togglePause();
    setSeconds(201);
    EXPECT_FLOAT_EQ(r.currentTime(), 6.0f);
}

TEST_F(RendererTest, ASeriesStepsOneTwentyFourthPerFrameAndTheClockGoesOnFromItsStart) {
    SceneRenderer& r = *renderer;
    setSeconds(0);
    r.clock.begin();
    setSeconds(4);
    ASSERT_FLOAT_EQ(r.currentTime(), 4.0f);

    unsigned char frame[3] = {};
    // The clock is toggled before the buffer is set, and at the end the buffer is cleared before
    // the clock is toggled back, so both toggles run with snapshotBuffer null. While the buffer is
    // set, currentTime steps by a fixed amount instead of reading the counter.
    r.toggleClock();  // the series begins
    r.snapshotBuffer = frame;
    for (int i = 0; i < 48; ++i) {
        counter.advanceSeconds(0.5 + (i % 3));  // the wall time does not matter
        r.currentTime();
    }
    // 4 s at the start plus 48 steps of 1/24 s gives 6. The tolerance is there because 1/24 is not
    // exact in a float and the error adds up over the steps; a single step, below, is compared
    // exactly.
    EXPECT_NEAR(r.sceneTime, 6.0f, 1e-4f);
    const float step = 1.0f / 24.0f;
    const float before = r.sceneTime;
    EXPECT_EQ(r.currentTime(), before + step);

    r.snapshotBuffer = nullptr;  // the series ends
    r.toggleClock();
    counter.advanceSeconds(1);
    // Neither the 2 s of scene time stepped by the series nor the 72 s of wall time spent in it
    // remain: the clock resumes at 4 and 1 s more gives 5.
    EXPECT_FLOAT_EQ(r.currentTime(), 5.0f);
}

TEST_F(RendererTest, ALoopingSceneRestartsAtItsDuration) {
    SceneRenderer& r = *renderer;
    r.scene.duration = 10.0f;
    setSeconds(50);
    r.start(64, 48);
    EXPECT_EQ(r.looping, 10);
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 48);
    EXPECT_EQ(r.sceneTime, 0.0f);

    setSeconds(59.5);
    EXPECT_FLOAT_EQ(r.currentTime(), 9.5f);
    // 10.25 s have passed, beyond the duration of 10. The extra 0.25 s is dropped, not carried
    // over, because counting restarts at this read: 61.25 - 60.25 = 1.
    setSeconds(60.25);
    EXPECT_EQ(r.currentTime(), 0.0f);  // at or after 10 s: back to 0 ...
    EXPECT_EQ(r.pauseOffset, 0.0f);
    setSeconds(61.25);
    EXPECT_FLOAT_EQ(r.currentTime(), 1.0f);  // ... and counting from there
}

TEST_F(RendererTest, StartTruncatesTheDurationToDecideLooping) {
    struct Case {
        float duration;
        int looping;
    };
    // The conversion cuts toward zero, so 0.9 gives 0 and does not loop, while -2.5 gives -2,
    // which is nonzero and does. Values an int cannot hold must still give a defined result: 1e30
    // stops at INT32_MAX and NaN becomes 0.
    const Case cases[] = {{0.0f, 0},  {0.9f, 0},   {1.0f, 1},
                          {10.75f, 10}, {-2.5f, -2}, {1e30f, INT32_MAX},
                          {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        SceneRenderer& r = *renderer;
        r.scene.duration = c.duration;
        // A stale offset, which start has to clear; left in place, it would shift the time read
        // below by 7 s.
        r.pauseOffset = 7.0f;
        r.paused = 0;
        setSeconds(20);
        r.start(64, 48);
        EXPECT_EQ(r.looping, c.looping);
        EXPECT_EQ(r.pauseOffset, 0.0f);
        setSeconds(25);
        // 5 s have passed since start. The durations 1 and -2.5 loop and are already over, so the
        // time restarts at 0; 10.75 and 1e30 loop but are not reached yet, and 0, 0.9 and NaN do
        // not loop, so those read 5.
        EXPECT_FLOAT_EQ(r.currentTime(), c.looping && c.duration <= 5.0f ? 0.0f : 5.0f);
        r.releaseScene();
    }
}

TEST_F(RendererTest, StartLeavesThePauseAsItWas) {
    SceneRenderer& r = *renderer;
    r.paused = 1;
    r.sceneTime = 3.0f;
    r.start(64, 48);
    EXPECT_EQ(r.paused, 1);
    EXPECT_EQ(r.sceneTime, 0.0f);
    setSeconds(30);
    // A paused renderer answers with its stored time, which start has set to 0, so the 30 s on the
    // counter change nothing.
    EXPECT_EQ(r.currentTime(), 0.0f);
}

TEST_F(RendererTest, WithoutACounterFrequencyTheTimesAreZero) {
    SceneRenderer& r = *renderer;
    // Zeroed so that the timers ask the counter for its frequency again and get the 0 set on the
    // next line.
    StageTimer::frequency = 0;
    counter.ticksPerSecond = 0;
    setSeconds(0);
    // Written directly, because setSeconds multiplies by ticksPerSecond and could produce nothing
    // but 0 here.
    counter.ticks = 12345;
    r.pauseOffset = 2.0f;
    // The elapsed time counts as 0 instead of being divided by a zero frequency, and the pause
    // offset is still subtracted: 0 - 2 = -2.
    EXPECT_EQ(r.currentTime(), -2.0f);
    r.transformTimer.begin();
    counter.ticks += 999;
    r.transformTimer.stop();
    EXPECT_EQ(r.transformTimer.last, 0.0f);
}

TEST_F(RendererTest, StageTimersMeasureSeconds) {
    StageTimer timer;
    setSeconds(2);
    timer.begin();
    setSeconds(2.25);
    timer.stop();
    EXPECT_FLOAT_EQ(timer.last, 0.25f);
}

// ---- cameras ----

TEST_F(RendererTest, CamerasCycleBothWaysAndWrapAround) {
    SceneRenderer& r = *renderer;
    KVWorker& w = r.scene.worker;
    KVCamera* a = addCamera("a");
    KVCamera* b = addCamera("b");
    KVCamera* c = addCamera("c");
    ASSERT_EQ(w.cameras.entries(), 3u);

    w.setCamera(a);
    // Going back from index 0 wraps to the last camera.
    r.previousCamera();
    EXPECT_EQ(w.camera, c);
    w.setCamera(a);
    r.nextCamera();
    EXPECT_EQ(w.camera, b);
    r.nextCamera();
    EXPECT_EQ(w.camera, c);
    r.nextCamera();
    EXPECT_EQ(w.camera, a);
    // One previousCamera and three nextCamera calls make the four; the two direct calls to
    // setCamera on the worker record no projection.
    EXPECT_EQ(gl.count("glFrustum"), 4);  // each change sets the projection
}

TEST_F(RendererTest, CyclingWithOneCameraOrNoneOrAStrangerCamera) {
    SceneRenderer& r = *renderer;
    KVWorker& w = r.scene.worker;
    r.nextCamera();  // no cameras: nothing happens
    r.previousCamera();
    EXPECT_EQ(w.camera, nullptr);
    EXPECT_TRUE(gl.calls.empty());

    KVCamera* only = addCamera("only");
    w.setCamera(only);
    r.nextCamera();
    EXPECT_EQ(w.camera, only);
    r.previousCamera();
    EXPECT_EQ(w.camera, only);

    KVCamera* first = addCamera("first");
    // Lives on the stack and is put straight into the worker's field. Both cycling calls replace
    // it with a listed camera, so the worker holds no pointer to it when it goes out of scope.
    KVCamera stranger("stranger");  // current but not in the list
    w.camera = &stranger;
    // A camera outside the list counts as index -1, so one step forward gives -1 + 1 = 0.
    r.nextCamera();
    EXPECT_EQ(w.camera, only);  // the first of the list
    (void)first;
    w.camera = &stranger;
    r.previousCamera();
    EXPECT_EQ(w.camera, only);  // (-1 - 1) mod 2
}

TEST_F(RendererTest, CyclingCentresTheLookOfAFlightCameraOnly) {
    SceneRenderer& r = *renderer;
    KVWorker& w = r.scene.worker;
    KVCamera* flying = addCamera("flying");
    KVCamera* plain = addCamera("plain");
    auto* flight = new KVFlightController;
    // Nonzero, so that the reset shows. Cycling centres the look of the camera being left, not of
    // the one it arrives at.
    flight->orbitYaw = 30.0f;
    flight->orbitPitch = -10.0f;
    flying->controller = flight;
    auto* transform = new KVTransformController;
    plain->controller = transform;

    w.setCamera(flying);
    r.nextCamera();
    EXPECT_EQ(w.camera, plain);
    EXPECT_EQ(flight->orbitYaw, 0.0f);
    EXPECT_EQ(flight->orbitPitch, 0.0f);
    // From a camera with a plain transform controller nothing is written into that controller (a
    // write would land beyond the object and be caught by the address sanitizer).
    r.nextCamera();
    EXPECT_EQ(w.camera, flying);
    EXPECT_EQ(plain->controller, transform);
}

TEST_F(RendererTest, AFrameSteersTheLookOfAFlightCameraAndTimesItsStages) {
    SceneRenderer& r = *renderer;
    KVWorker& w = r.scene.worker;
    KVCamera* flying = addCamera("flying");
    auto* flight = new KVFlightController;
    flying->controller = flight;
    w.setCamera(flying);
    r.start(64, 48);

    // Each read moves the counter by 4 ticks, so a begin and the stop that follows it are 4 / 1000
    // = 0.004 s apart. Set after start, so that starting the scene does not move the time.
    counter.ticksPerRead = 4;  // every stage start and stop reads the counter once
    r.sceneTime = 1.5f;
    // The last two arguments are the look angles, pitch before yaw. The different values would
    // expose a swap.
    r.drawFrame(0.1f, 0.0f, 0.0f, 0.0f, 12.0f, -33.0f);
    EXPECT_EQ(flight->orbitPitch, 12.0f);
    EXPECT_EQ(flight->orbitYaw, -33.0f);
    EXPECT_FLOAT_EQ(r.transformTimer.last, 0.004f);
    EXPECT_FLOAT_EQ(r.collideTimer.last, 0.004f);
    // The counter moves during the frame, so a frame that took the time from the clock would have
    // changed this.
    EXPECT_EQ(r.sceneTime, 1.5f);  // a frame draws at the stored time

    // A camera with a plain transform controller is left alone (a write meant for a flight
    // controller would land beyond the object and be caught by the address sanitizer).
    KVCamera* plain = addCamera("plain");
    auto* transform = new KVTransformController;
    plain->controller = transform;
    w.setCamera(plain);
    r.drawFrame(0.1f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f);
    EXPECT_EQ(plain->controller, transform);
    r.releaseScene();
}

// ---- projection ----

TEST_F(RendererTest, ProjectionFollowsTheCameraAndAspect) {
    struct Case {
        float fov, nearDistance, farDistance;
        int width, height;
        double top;  // tan(fov / 2) x near
    };
    // In the second case tan(30 degrees) x 3 = 1.7320508, and the aspect of 640 / 480 = 1.3333
    // widens the right edge to 2.3094. The third is taller than wide, so its aspect of 0.5 narrows
    // the sides while top stays tan(22.5 degrees) x 2.
    const Case cases[] = {
        {90.0f, 1.0f, 100.0f, 200, 100, 1.0},
        {60.0f, 3.0f, 30.0f, 640, 480, 1.7320508075688772},
        {45.0f, 2.0f, 500.0f, 100, 200, 0.82842712474619},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        SceneRenderer& r = *renderer;
        KVCamera* camera = addCamera("cam", c.fov, c.nearDistance, c.farDistance);
        r.scene.worker.setCamera(camera);
        r.width = c.width;
        r.height = c.height;
        // Drops whatever was recorded earlier, so that the call indexes below start at
        // updateProjection.
        gl.clear();
        r.updateProjection();
        const double aspect = static_cast<double>(c.width) / c.height;
        EXPECT_FLOAT_EQ(r.aspect, static_cast<float>(aspect));
        ASSERT_EQ(gl.calls.size(), 4u);
        EXPECT_EQ(gl.calls[0].line, "glMatrixMode(GL_PROJECTION)");
        EXPECT_EQ(gl.calls[1].line, "glLoadIdentity()");
        EXPECT_EQ(gl.calls[3].line, "glMatrixMode(GL_MODELVIEW)");
        // The kept numbers allow a tolerance for the computed edges. Near and far must come
        // through unchanged, so they are compared exactly.
        const std::vector<double>& f = gl.calls[2].numbers;
        ASSERT_EQ(gl.calls[2].name, "glFrustum");
        ASSERT_EQ(f.size(), 6u);
        EXPECT_NEAR(f[0], -aspect * c.top, 1e-5);
        EXPECT_NEAR(f[1], aspect * c.top, 1e-5);
        EXPECT_NEAR(f[2], -c.top, 1e-6);
        EXPECT_NEAR(f[3], c.top, 1e-6);
        EXPECT_EQ(f[4], c.nearDistance);
        EXPECT_EQ(f[5], c.farDistance);
    }
}

TEST_F(RendererTest, NoCameraOrNoSizeLeavesTheProjectionAlone) {
    SceneRenderer& r = *renderer;
    EXPECT_EQ(r.setProjection(), 0);
    EXPECT_TRUE(gl.calls.empty());

    r.scene.worker.setCamera(addCamera("cam"));
    // A marker value: with a width of 0 the aspect must stay as it is rather than be recomputed.
    r.aspect = 1.5f;
    r.width = 0;
    r.height = 300;
    r.updateProjection();
    EXPECT_EQ(r.aspect, 1.5f);
    r.resize(400, 0);  // a zero size changes nothing at all
    // Still the 0 set above, so the valid width of 400 was not stored either when the height was
    // 0.
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(gl.count("glViewport"), 0);

    gl.clear();
    r.resize(300, 150);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 150);
    EXPECT_EQ(r.aspect, 2.0f);
    ASSERT_FALSE(gl.calls.empty());
    EXPECT_EQ(gl.calls[0].line, "glViewport(0, 0, 300, 150)");
    EXPECT_EQ(gl.count("glFrustum"), 1);
}

// ---- fog ----

TEST_F(RendererTest, FogFollowsTheSceneFogMode) {
    struct Case {
        int index;
        int mode;
        std::vector<std::string> lines;
    };
    // A negative fogIndex turns fog off whatever the mode; the other indexes used here turn it on.
    // Mode 1 gives GL_EXP, 2 gives GL_EXP2, and 0 as well as the unknown 7 fall back to GL_LINEAR.
    // The clear colour repeats the fog colour, so the background matches fully fogged objects.
    const Case cases[] = {
        {-1, 1, {"glDisable(GL_FOG)", "glClearColor(0, 0, 0, 0)"}},
        {0, 1,
         {"glEnable(GL_FOG)", "glFogi(GL_FOG_MODE, GL_EXP)", "glFogf(GL_FOG_DENSITY, 0.25)",
          "glFogfv(GL_FOG_COLOR, {0.5, 0.75, 1, 0.1})", "glClearColor(0.5, 0.75, 1, 0.1)"}},
        {2, 2,
         {"glEnable(GL_FOG)", "glFogi(GL_FOG_MODE, GL_EXP2)", "glFogf(GL_FOG_DENSITY, 0.25)",
          "glFogfv(GL_FOG_COLOR, {0.5, 0.75, 1, 0.1})", "glClearColor(0.5, 0.75, 1, 0.1)"}},
        {1, 0,
         {"glEnable(GL_FOG)", "glFogi(GL_FOG_MODE, GL_LINEAR)", "glFogf(GL_FOG_START, 0.25)",
          "glFogf(GL_FOG_END, 80)", "glFogfv(GL_FOG_COLOR, {0.5, 0.75, 1, 0.1})", "glClearColor(0.5, 0.75, 1, 0.1)"}},
        {1, 7,
         {"glEnable(GL_FOG)", "glFogi(GL_FOG_MODE, GL_LINEAR)", "glFogf(GL_FOG_START, 0.25)",
          "glFogf(GL_FOG_END, 80)", "glFogfv(GL_FOG_COLOR, {0.5, 0.75, 1, 0.1})", "glClearColor(0.5, 0.75, 1, 0.1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.mode));
        KVScene& s = renderer->scene;
        s.fogIndex = c.index;
        s.fogMode = c.mode;
        s.fogColour = Point(0.5f, 0.75f, 1.0f);
        // Serves two purposes: the density in the exponential modes and the start distance in the
        // linear one. fogEnd is used by the linear mode alone.
        s.fogStart = 0.25f;
        s.fogEnd = 80.0f;
        gl.clear();
        renderer->applyFog();
        EXPECT_EQ(gl.lines(), c.lines);
    }
}

TEST_F(RendererTest, NoGlWorkWithAnEmptyTable) {
    // Undoes the fixture's install. The renderer must then skip its GL calls, since calling a null
    // entry would crash.
    clearGlFunctions();
    renderer->scene.fogIndex = 0;
    renderer->applyFog();
    renderer->scene.worker.setCamera(addCamera("cam"));
    // Returns 1 although no GL call was made: the result tells that there was a camera to project
    // with, not that GL was reached.
    EXPECT_EQ(renderer->setProjection(), 1);
    renderer->resize(10, 10);
    EXPECT_TRUE(gl.calls.empty());
}

// ---- statistics ----

TEST_F(RendererTest, StatisticsTextShowsFramesPerSecondAndStageTimes) {
    struct Case {
        float render, transform, collide;
        int triangles;
        const char* text;
    };
    // The rate is 1 over the sum of the three stage times: 0.010 + 0.005 + 0.005 = 0.020 s gives
    // 50. A sum of 0 shows 0 instead of dividing by it. The rate is padded to two characters,
    // hence the extra space before 0 and 4, and larger values simply run longer.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0, "FPS:  0 for 0 triangles\n(ms): render 0.00, transform 0.00, collide 0.00"},
        {0.010f, 0.005f, 0.005f, 1234, "FPS: 50 for 1234 triangles\n(ms): render 10.00, transform 5.00, collide 5.00"},
        {0.25f, 0.0f, 0.0f, 7, "FPS:  4 for 7 triangles\n(ms): render 250.00, transform 0.00, collide 0.00"},
        {0.0001f, 0.0f, 0.0f, 12, "FPS: 10000 for 12 triangles\n(ms): render 0.10, transform 0.00, collide 0.00"},
    };
    for (const Case& c : cases) {
        SceneRenderer& r = *renderer;
        r.renderTimer.last = c.render;
        r.transformTimer.last = c.transform;
        r.collideTimer.last = c.collide;
        r.triangles = c.triangles;
        char text[300];
        formatStatistics(r, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// ---- flags and release ----

TEST_F(RendererTest, ReleaseClearsTheSceneButKeepsTheGameFlags) {
    SceneRenderer& r = *renderer;
    addCamera("cam");
    r.scene.duration = 12.0f;
    // These fields belong to the renderer, not to its scene, so releasing the scene must not touch
    // them.
    r.won = 1;
    r.timedOut = 1;
    r.exploded = 1;
    r.explosionDistance = 4.5f;
    r.releaseScene();
    EXPECT_EQ(r.scene.worker.cameras.entries(), 0u);
    EXPECT_EQ(r.scene.duration, 0.0f);
    EXPECT_EQ(r.won, 1);
    EXPECT_EQ(r.timedOut, 1);
    EXPECT_EQ(r.exploded, 1);
    EXPECT_EQ(r.explosionDistance, 4.5f);
}

TEST_F(RendererTest, TheRendererHostsItsScene) {
    EXPECT_EQ(renderer->scene.worker.host(), renderer);
}

// ---- reading scene files ----

class ReadSceneTest : public RendererTest {
protected:
    // Runs for each test of this fixture, so registerGameClasses has to accept repeated calls in
    // one process.
    ReadSceneTest() { registerGameClasses(); }

    // A small world: one camera, a duration, saved in the file encoding.
    std::string savedWorld() {
        KVScene world;
        world.duration = 7.0f;
        world.worker.addNode(new KVCamera("eye"), nullptr);
        {
            // The inner scope closes the file before it is read back, so that buffered bytes have
            // reached the disk.
            BinaryFile f(path.c_str(), "wb");
            savePointer(f, &world);
        }
        return testsupport::readWholeFile(path);
    }
    // Puts a world in the renderer that a failed read must not leave half replaced.
    void fillRenderer() {
        // A duration of 3 and a camera named "old" differ from the saved world's 7 and "eye", so a
        // test can tell which world it is looking at.
        renderer->scene.duration = 3.0f;
        addCamera("old");
    }

    testsupport::ScratchFolder folder{"render-read"};
    // Built from folder, so it has to be declared after it.
    std::string path = folder.file("world.tnt");
};

TEST_F(ReadSceneTest, AMissingFileLeavesTheSceneAsItWas) {
    fillRenderer();
    EXPECT_EQ(renderer->readScene("no_such_scene.tnt"), 0);
    // The path is stored even when the file cannot be opened; the scene itself is untouched.
    EXPECT_EQ(renderer->scenePath, "no_such_scene.tnt");
    EXPECT_EQ(renderer->scene.duration, 3.0f);
    EXPECT_EQ(renderer->scene.worker.cameras.entries(), 1u);
}

TEST_F(ReadSceneTest, AWholeFileIsRead) {
    // Called for the file it leaves at path; the returned bytes are not needed here.
    savedWorld();
    fillRenderer();
    EXPECT_EQ(renderer->readScene(path.c_str()), 1);
    EXPECT_EQ(renderer->scene.duration, 7.0f);
    // One camera, not two: reading replaces the old world instead of adding to it.
    ASSERT_EQ(renderer->scene.worker.cameras.entries(), 1u);
    EXPECT_EQ(static_cast<KVCamera*>(renderer->scene.worker.cameras(0))->name, "eye");
}

TEST_F(ReadSceneTest, ABrokenFileIsRefusedAndLeavesTheSceneCleared) {
    const std::string whole = savedWorld();
    ASSERT_GT(whole.size(), 16u);
    std::string wrongMagic = whole;
    // Flipping bits guarantees a different byte whatever the first one is.
    wrongMagic[0] = static_cast<char>(wrongMagic[0] ^ 0x55);
    // The root record replaced by a reference to an object never read.
    std::string badReference = whole.substr(0, 4) + std::string("\xFF\xFF\x63\x00\x00\x00", 6);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"magic only", whole.substr(0, 4)},
        {"half", whole.substr(0, whole.size() / 2)},
        {"one byte short", whole.substr(0, whole.size() - 1)},
        {"wrong magic", wrongMagic},
        {"bad reference", badReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties what the previous case left, so that each one starts from the same filled scene.
        renderer->scene.clear();
        fillRenderer();
        ASSERT_TRUE(testsupport::writeWholeFile(path, c.bytes));
        EXPECT_EQ(renderer->readScene(path.c_str()), 0);
        // Unlike a missing file, one that opens but cannot be read costs the old scene: it ends up
        // empty, neither the old world nor part of the new one.
        EXPECT_EQ(renderer->scene.duration, 0.0f);
        EXPECT_EQ(renderer->scene.worker.cameras.entries(), 0u);
        EXPECT_EQ(renderer->scene.worker.camera, nullptr);
    }
}

}  // namespace
