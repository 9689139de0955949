// The renderer's own algorithms: the stage timers, starting, reading and releasing a scene, the
// scene clock (pause, screenshot series, looping), the three timed stages of a frame, camera
// cycling, the projection, the fog and the statistics text. The drawing itself lives in
// SceneDrawing.cpp, the screenshot files in Screenshots.cpp.
#include "engine/render/SceneRenderer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/anim/WholeNumbers.h"
#include "engine/render/GlBinding.h"
#include "engine/render/RendererStatistics.h"
#include "engine/scene/DrawableViews.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/SceneRoles.h"
#include "persistence/BinaryFile.h"
#include "persistence/OwnedParts.h"
#include "platform/seams/InputSeam.h"
#include "platform/seams/PerformanceCounter.h"

// ---- stage timers ----------------------------------------------------------------------------

std::int64_t StageTimer::frequency = 0;

StageTimer::StageTimer() {
    if (frequency == 0) frequency = performanceCounter().frequency();
}

void StageTimer::begin() { start = performanceCounter().now(); }

namespace {

// Seconds from a start value to the counter now; 0 when there is no frequency.
float secondsSince(std::int64_t start) {
    const std::int64_t now = performanceCounter().now();
    if (StageTimer::frequency == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(now - start) / static_cast<double>(StageTimer::frequency));
}

// The orbit of a node's controller, or null when it has no controller or one without an orbit.
OrbitController* orbitOf(KVNode* node) { return node ? dynamic_cast<OrbitController*>(node->controller) : nullptr; }

}  // namespace

void StageTimer::stop() { last = secondsSince(start); }

// ---- starting, reading and releasing ---------------------------------------------------------

namespace {

void startSteps(SceneRenderer& r) {
    // A world whose camera or fog cannot show a view would play as a flat screen.
    refuseUndrawableViews(r.scene);
    r.setupGlState();
    r.buildGlObjects();
    r.clock.begin();
    r.scene.worker.restartTimerBar(0.0f);
    r.pauseOffset = 0.0f;
    r.looping = truncToInt(r.scene.duration);
    r.sceneTime = 0.0f;
}

}  // namespace

int SceneRenderer::start(int viewWidth, int viewHeight) {
    width = viewWidth;
    height = viewHeight;
    try {
        startSteps(*this);
        VANTREL_REQUIRE_OWNED_GRAPH(scene);
        return 1;
    } catch (const Refusal& r) {
        lastRefusal = r;  // what the start made goes with the world
    } catch (...) {
        // Refused (out of memory): what the start made goes with the world.
    }
    try {
        freeGlObjects();
    } catch (...) {
        forgetDrawState();
    }
    scene.clear();
    try {
        startSteps(*this);
    } catch (...) {
        // Nothing is left to draw; the frames find an empty scene.
    }
    return 0;
}

void SceneRenderer::releaseScene() {
    freeGlObjects();
    scene.clear();
}

int SceneRenderer::readScene(const KitString& path) {
    scenePath = path;
    BinaryFile file(path.data(), "rb");
    if (!file.isValid()) return 0;
    // A world is either read whole or not at all: a restore that fails, stops in a failed state
    // or throws leaves the scene cleared, never half restored.
    std::optional<Refusal> why;
    if (loadWorld(file, scene, &why)) return 1;
    if (why) lastRefusal = why;
    return 0;
}

void SceneRenderer::resize(int viewWidth, int viewHeight) {
    if (viewWidth == 0 || viewHeight == 0) return;
    width = viewWidth;
    height = viewHeight;
    if (glTable.glViewport) glTable.glViewport(0, 0, width, height);
    updateProjection();
}

// ---- the clock -------------------------------------------------------------------------------

float SceneRenderer::currentTime() {
    if (paused) return sceneTime;
    if (snapshotBuffer) {
        sceneTime += 1.0f / 24.0f;
    } else {
        sceneTime = secondsSince(clock.start) - pauseOffset;
    }
    if (looping != 0 && scene.duration <= sceneTime) {
        sceneTime = 0.0f;
        clock.begin();
        pauseOffset = 0.0f;
    }
    return sceneTime;
}

void SceneRenderer::toggleClock() { pauseOffset = secondsSince(clock.start) - pauseOffset; }

void SceneRenderer::togglePause() {
    toggleClock();
    paused = !paused;
}

// ---- a frame ---------------------------------------------------------------------------------

void SceneRenderer::drawFrame(float step, float pitchRate, float yawRate, float rollRate, float lookPitch,
                              float lookYaw) {
    KVWorker& content = scene.worker;
    frameStart_ = performanceCounter().now();
    cutChecks_ = 0;
    frameCut_ = false;
    struct InFrame {
        bool& on;
        explicit InFrame(bool& flag) : on(flag) { on = true; }
        ~InFrame() { on = false; }
    } inFrame(inFrame_);

    transformTimer.begin();
    content.steerPlayer(Point(pitchRate, yawRate, rollRate), step, sceneTime);
    if (OrbitController* look = orbitOf(content.camera)) look->setOrbit(lookPitch, lookYaw);
    content.update(sceneTime);
    transformTimer.stop();

    render();

    collideTimer.begin();
    content.collide(sceneTime, [this] { return frameCut(); });
    collideTimer.stop();
}

bool SceneRenderer::frameCut() {
    if (!inFrame_) return false;
    if (frameCut_) return true;
    if (++cutChecks_ % kInputCheckInterval != 0) return false;
    if (secondsSince(frameStart_) <= kLateFrameSeconds) return false;
    frameCut_ = inputSource().inputWaiting();
    return frameCut_;
}

// ---- cameras and projection ------------------------------------------------------------------

namespace {

// Position of the camera in the list by identity, or -1.
long indexOfCamera(const RWOrdered& cameras, const KVCamera* camera) {
    for (std::size_t i = 0; i < cameras.entries(); ++i)
        if (cameras(i) == camera) return static_cast<long>(i);
    return -1;
}

// Makes the camera step places after the current one (cyclically; a current camera that is not
// in the list counts as place -1) current, after the old one's look-around is straightened out.
// False when there is no camera.
bool stepCamera(KVWorker& content, long step) {
    const long n = static_cast<long>(content.cameras.entries());
    if (n == 0) return false;
    if (OrbitController* look = orbitOf(content.camera)) look->straightenOrbit();
    const long i = indexOfCamera(content.cameras, content.camera);
    const long j = ((i + step) % n + n) % n;
    content.setCamera(dynamic_cast<KVCamera*>(content.cameras(static_cast<std::size_t>(j))));
    return true;
}

}  // namespace

void SceneRenderer::previousCamera() {
    if (stepCamera(scene.worker, -1)) setProjection();
}

void SceneRenderer::nextCamera() {
    if (stepCamera(scene.worker, 1)) setProjection();
}

int SceneRenderer::setProjection() {
    const KVCamera* camera = scene.worker.camera;
    if (!camera) return 0;
    if (!glTable.glMatrixMode || !glTable.glLoadIdentity || !glTable.glFrustum) return 1;
    glTable.glMatrixMode(GL_PROJECTION);
    glTable.glLoadIdentity();
    const double nearDistance = camera->nearDistance;
    const double top = std::tan(camera->fieldOfView * 0.008726646259971648) * nearDistance;
    const double right = aspect * top;
    glTable.glFrustum(-right, right, -top, top, nearDistance, camera->farDistance);
    glTable.glMatrixMode(GL_MODELVIEW);
    return 1;
}

void SceneRenderer::updateProjection() {
    if (width != 0 && height != 0) aspect = static_cast<float>(width) / static_cast<float>(height);
    setProjection();
}

// ---- fog -------------------------------------------------------------------------------------

void SceneRenderer::applyFog() {
    if (!glTable.glEnable || !glTable.glDisable || !glTable.glFogi || !glTable.glFogf || !glTable.glFogfv ||
        !glTable.glClearColor)
        return;
    GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (scene.fogIndex == -1) {
        glTable.glDisable(GL_FOG);
    } else {
        colour[0] = scene.fogColour.x;
        colour[1] = scene.fogColour.y;
        colour[2] = scene.fogColour.z;
        colour[3] = 0.1f;
        glTable.glEnable(GL_FOG);
        switch (scene.fogMode) {
        case 1:
            glTable.glFogi(GL_FOG_MODE, GL_EXP);
            glTable.glFogf(GL_FOG_DENSITY, scene.fogStart);
            break;
        case 2:
            glTable.glFogi(GL_FOG_MODE, GL_EXP2);
            glTable.glFogf(GL_FOG_DENSITY, scene.fogStart);
            break;
        default:
            glTable.glFogi(GL_FOG_MODE, GL_LINEAR);
            glTable.glFogf(GL_FOG_START, scene.fogStart);
            glTable.glFogf(GL_FOG_END, scene.fogEnd);
            break;
        }
        glTable.glFogfv(GL_FOG_COLOR, colour);
    }
    glTable.glClearColor(colour[0], colour[1], colour[2], colour[3]);
}

// ---- statistics ------------------------------------------------------------------------------

void formatStatistics(const SceneRenderer& renderer, char* text, std::size_t size) {
    const float total = renderer.renderTimer.last + renderer.transformTimer.last + renderer.collideTimer.last;
    const float fps = total != 0.0f ? 1.0f / total : 0.0f;
    std::snprintf(text, size, "FPS: %2.0f for %i triangles\n(ms): render %2.2f, transform %2.2f, collide %2.2f",
                  static_cast<double>(fps), static_cast<int>(renderer.triangles),
                  static_cast<double>(renderer.renderTimer.last * 1000.0f),
                  static_cast<double>(renderer.transformTimer.last * 1000.0f),
                  static_cast<double>(renderer.collideTimer.last * 1000.0f));
}

void SceneRenderer::drawStatistics() {
    char text[300];
    formatStatistics(*this, text, sizeof text);
    drawText(text);
}
