#include "engine/director/SceneDirector.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/anim/WholeNumbers.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/SceneLists.h"
#include "kit/KitErrors.h"
#include "persistence/BinaryFile.h"
#include "persistence/BinaryStream.h"
#include "persistence/MemoryStreamBuffer.h"
#include "persistence/VirtualStream.h"
#include "platform/seams/DirectorySeam.h"
#include "settings/SaverSettings.h"

namespace {

const char* const kProjectileName = "Bouncer";
const char* const kGameSceneMark = "demo";
const char* const kGameCameraMark = "gameCam";
const char* const kSceneExtension = ".tnt";
const char* const kScenePattern = "*.tnt";

}  // namespace

// ---- pure decisions ----------------------------------------------------------------------------

LevelChoice chooseLevel(std::int32_t currentLevelIndex, std::int32_t level, std::int32_t useLevel) {
    LevelChoice c;
    // A negative stored level (a damaged registry value) plays the first level.
    const std::int32_t stored = level < 0 ? 0 : level;
    if (currentLevelIndex == 0) {
        c.levelIndex = useLevel ? stored % 6 : 0;
        c.flock = useLevel ? stored % 3 : 0;
    } else {
        c.levelIndex = currentLevelIndex;
        c.flock = 0;
    }
    c.part = c.levelIndex > 2 ? 2 : 1;
    return c;
}

KitString sceneFolder(const KitString& path) {
    if (!path.contains(kSceneExtension, KitString::ignoreCase)) return path;
    // The last separator of either kind: a path may mix them ("C:/worlds\\sub\\a.tnt").
    const std::size_t slash = path.last('/');
    const std::size_t backslash = path.last('\\');
    std::size_t cut = slash;
    if (cut == KitString::npos || (backslash != KitString::npos && backslash > cut)) cut = backslash;
    // A bare file name: the scenes beside it, in the current folder.
    if (cut == KitString::npos) return KitString();
    return path.subString(0, cut + 1);
}

bool autoFireTimeWentBack(float nextAutoFireTime, float frameTime) {
    // "frameTime + 0.5" rounded to a float can lie a few units in the last place beyond half a
    // second from frameTime; a real step back is at least a frame long.
    const float slack = 1e-3f + std::fabs(frameTime) * 1e-6f;
    return nextAutoFireTime - frameTime > SceneDirector::kAutoFireSeconds + slack;
}

// ---- construction and settings -----------------------------------------------------------------

namespace {

// The settings the director keeps a copy of, each as the record's field and the director's:
// applySettings copies them in, copyToSettings back. The switch period is the one more: it goes in
// through setSwitchMinutes and comes back as whole minutes.
const std::pair<std::int32_t SettingsRecord::*, std::int32_t SceneDirector::*> copiedNumbers[] = {
    {&SettingsRecord::switchMode, &SceneDirector::switchMode},
    {&SettingsRecord::autoSwitchScenes, &SceneDirector::autoSwitchScenes},
    {&SettingsRecord::width, &SceneDirector::displayWidth},
    {&SettingsRecord::height, &SceneDirector::displayHeight},
    {&SettingsRecord::bitsPerPixel, &SceneDirector::displayBits},
    {&SettingsRecord::level, &SceneDirector::level},
    {&SettingsRecord::useLevel, &SceneDirector::useLevel},
    {&SettingsRecord::playMusic, &SceneDirector::playMusic},
    {&SettingsRecord::playEffects, &SceneDirector::playEffects},
    {&SettingsRecord::flipY, &SceneDirector::flipY},
    {&SettingsRecord::playWave, &SceneDirector::playWave},
    {&SettingsRecord::joyStick, &SceneDirector::joyStick},
};
const std::pair<KitString SettingsRecord::*, KitString SceneDirector::*> copiedTexts[] = {
    {&SettingsRecord::scene, &SceneDirector::sceneFile},
    {&SettingsRecord::cdrom, &SceneDirector::cdrom},
    {&SettingsRecord::waveFile, &SceneDirector::waveFile},
    {&SettingsRecord::help, &SceneDirector::help},
};

}  // namespace

SceneDirector::SceneDirector() { setDefaults(); }

SceneDirector::~SceneDirector() = default;

void SceneDirector::setDefaults() {
    sceneIndex = 0;
    levelIndex = 0;
    level = 0;
    displayWidth = 800;
    displayHeight = 600;
    displayBits = 16;
    flipY = 0;
    playerSteers = 0;
    userControl = 0;
    autoSwitchScenes = 0;
    useLevel = 0;
    switchMode = 1;
    playMusic = 1;
    playEffects = 1;
    gunFired = 0;
    explosionSound = 0;
    fireRequested = 0;
    fireBlocked = 0;
    outcome = 0;
    nextSwitchTime = 0.0f;
    fireUnblockTime = 0.0f;
    nextAutoFireTime = kAutoFireSeconds;
    nextCameraTime = kCameraSeconds;
    idleEndTime = kIdleSeconds;
    fireInterval = kFireInterval;
    frameTime = 0.0f;
    lookPitch = 0.0f;
    lookYaw = 0.0f;
}

void SceneDirector::loadSettings(SettingsRecord& settings) {
    settings.flavour = runMode;
    settings.load();
    applySettings(settings);
}

void SceneDirector::applySettings(const SettingsRecord& settings) {
    for (const auto& [record, director] : copiedNumbers) this->*director = settings.*record;
    for (const auto& [record, director] : copiedTexts) this->*director = settings.*record;
    setSwitchMinutes(static_cast<float>(settings.switchScenesMinutes));
}

void SceneDirector::copyToSettings(SettingsRecord& settings) const {
    for (const auto& [record, director] : copiedNumbers) settings.*record = this->*director;
    for (const auto& [record, director] : copiedTexts) settings.*record = this->*director;
    settings.switchScenesMinutes = truncToInt(switchMinutes);
}

bool levelReached(std::int32_t storedLevel, std::int32_t levelIndex, std::int32_t& reached) {
    const std::int64_t stored = storedLevel;
    const std::int64_t position = stored % 6;  // the sign of the stored level
    if (levelIndex <= position) return false;
    const std::int64_t level = stored - position + levelIndex;
    if (level > INT32_MAX) return false;
    reached = static_cast<std::int32_t>(level);
    return true;
}

void SceneDirector::storeLevelProgress(SettingsRecord& settings) {
    std::int32_t reached = 0;
    if (!levelReached(level, levelIndex, reached)) return;
    level = reached;
    copyToSettings(settings);
    settings.save();
}

void SceneDirector::setSwitchMinutes(float minutes) {
    // A period under a second (0 or less minutes above all) would load a new scene nearly every
    // frame, and one the float scene clock cannot count to second by second (or not a number) is
    // no period at all: such values count as the setting's default.
    const float seconds = minutes * 60.0f;
    if (!(seconds >= kMinSwitchSeconds && seconds <= kMaxSwitchSeconds)) minutes = kDefaultSwitchMinutes;
    switchMinutes = minutes;
    switchPeriod = minutes * 60.0f;
}

// ---- scene list --------------------------------------------------------------------------------

void SceneDirector::scanScenes(const KitString& path) {
    const KitString p = path.isEmpty() ? sceneFile : path;
    const KitString folder = sceneFolder(p);
    sceneList.clear();
    const std::vector<std::string> names = directoryLister().findFiles((folder + kScenePattern).str());
    std::int32_t position = 0;
    for (const std::string& name : names) {
        sceneList.append(folder + KitString(name));
        if (p.contains(name.c_str())) sceneIndex = position;
        ++position;
    }
    autoSwitchScenes = (autoSwitchScenes && sceneList.entries() > 1) ? 1 : 0;
}

int SceneDirector::sceneCount() const { return static_cast<int>(sceneList.entries()); }

KitString SceneDirector::sceneName(int index) const {
    if (index < 0 || index >= sceneCount()) return KitString();
    return sceneList.at(static_cast<std::size_t>(index));
}

// ---- loading -----------------------------------------------------------------------------------

void SceneDirector::clearScene() { scene.clear(); }

int SceneDirector::loadOneSceneFile(const KitString& path) {
    try {
        if (path.isEmpty() || !BinaryFile::exists(path.data())) return 0;
        sceneFile = path;
        std::int32_t flock = 0;
        if (runMode == Game) {
            const LevelChoice choice = chooseLevel(levelIndex, level, useLevel);
            levelIndex = choice.levelIndex;
            flock = choice.flock;
            scene.selectedPart = choice.part;
        }
        if (!readScene(path)) return 0;  // a failed read leaves the scene cleared
        selectProjectile(kProjectileName);
        if (checkDemoScene(path)) scene.worker.selectFlock(flock);
        findGameCamera();
        KVFlightController* player = this->player();
        if (runMode == Game) {
            if (gameScene && player) player->mode = KVFlightController::HandFlying;
        } else {
            setUserControl(0);
            resetTimers();
        }
        return 1;
    } catch (const Refusal& r) {
        lastRefusal = r;
        clearScene();
        return 0;
    } catch (...) {
        clearScene();
        return 0;
    }
}

int SceneDirector::loadSceneFile(const KitString& path) {
    const int loaded = loadOneSceneFile(path);
    if (loaded || runMode != Saver) return loaded;
    // The screen saver goes on with the scenes after it in the list, then the built-in world.
    const int n = sceneCount();
    for (int step = 1; step <= n; ++step) {
        const int index = static_cast<int>((static_cast<std::int64_t>(sceneIndex < 0 ? 0 : sceneIndex) + step) % n);
        const KitString other = sceneName(index);
        if (other == path) continue;
        if (loadOneSceneFile(other)) {
            sceneIndex = index;
            return 0;
        }
    }
    gameScene = 0;
    loadBuiltinWorld();
    return 0;
}

int SceneDirector::loadSceneFromStream(VirtualInStream& stream) {
    if (!stream.good()) return 0;
    // A world is read whole or not at all; a failed read leaves the scene cleared.
    std::optional<Refusal> why;
    const int result = loadWorld(stream, scene, &why) ? 1 : 0;
    if (why) lastRefusal = why;
    selectProjectile(kProjectileName);
    findGameCamera();
    setUserControl(0);
    resetTimers();
    return result;
}

void SceneDirector::setBuiltinWorld(const void* data, std::size_t size) {
    builtinWorld_ = data;
    builtinWorldSize_ = data ? size : 0;
}

int SceneDirector::loadBuiltinWorld() {
    if (!builtinWorld_) return 0;
    MemoryStreamBuffer buffer(builtinWorld_, builtinWorldSize_);
    BinaryInStream stream(&buffer);
    return loadSceneFromStream(stream);
}

bool SceneDirector::startSwitchedScene(const KitString& path) {
    if (checkDemoScene(path)) scene.worker.selectFlock(0);
    selectProjectile(kProjectileName);
    // The view keeps the window's size; before the first start the display size stands in.
    const bool started = width > 0 && height > 0 ? SceneRenderer::start(width, height)
                                                 : SceneRenderer::start(displayWidth, displayHeight);
    findGameCamera();
    resetTimers();
    levelIndex = 0;
    nextSwitchTime = switchPeriod;
    scene.worker.flockIndex = 0;
    return started;
}

void SceneDirector::startBuiltinWorld() {
    releaseScene();
    gameScene = 0;
    loadBuiltinWorld();
    startSwitchedScene(KitString());
}

int SceneDirector::nextScene() {
    const int n = sceneCount();
    if (n <= 1) return 0;
    for (int attempt = 0; attempt < n; ++attempt) {
        sceneIndex = static_cast<int>((static_cast<std::int64_t>(sceneIndex < 0 ? 0 : sceneIndex) + 1) % n);
        const KitString path = sceneName(sceneIndex);
        releaseScene();
        scene.selectedPart = 1;
        // A failed read leaves the scene cleared, a refused start the empty scene running.
        if (readScene(path) && startSwitchedScene(path)) return 1;
    }
    // Nothing listed loads and starts: the built-in world, or an empty scene without one.
    startBuiltinWorld();
    return 1;
}

int SceneDirector::start(int viewWidth, int viewHeight) {
    if (SceneRenderer::start(viewWidth, viewHeight)) return 1;
    replaceRefusedWorld();
    return 0;
}

void SceneDirector::replaceRefusedWorld() {
    try {
        goOnAfterRefusal();
    } catch (...) {
        // Out of memory even for that: nothing is shown.
        forgetDrawState();
        clearScene();
    }
}

void SceneDirector::goOnAfterRefusal() {
    if (runMode == Saver) {
        if (!nextScene()) startBuiltinWorld();
        return;
    }
    // The game and the preview go on with the empty scene (a refused start has left it running).
    try {
        freeGlObjects();
    } catch (...) {
        forgetDrawState();
    }
    clearScene();
    gameScene = 0;
    SceneRenderer::start(width, height);
    resetTimers();
}

// ---- cameras, screenshots, projectile ----------------------------------------------------------

void SceneDirector::previousCamera() {
    SceneRenderer::previousCamera();
    lookPitch = 0.0f;
    lookYaw = 0.0f;
    findGameCamera();
}

void SceneDirector::nextCamera() {
    SceneRenderer::nextCamera();
    lookPitch = 0.0f;
    lookYaw = 0.0f;
    findGameCamera();
}

void SceneDirector::takeSnapshot(const KitString& folder) {
    toggleClock();
    beginSnapshots(folder, 0);
    writeSnapshot();
    endSnapshots();
    toggleClock();
}

void SceneDirector::toggleSnapshotSeries(const KitString& folder) {
    if (snapshotBuffer) {
        endSnapshots();
        toggleClock();
    } else {
        toggleClock();
        beginSnapshots(folder, 1);
    }
}

void SceneDirector::selectProjectile(const KitString& name) { scene.worker.selectProjectile(name); }

int SceneDirector::checkDemoScene(const KitString& path) {
    gameScene = path.contains(kGameSceneMark) ? 1 : 0;
    return gameScene;
}

void SceneDirector::findGameCamera() {
    if (runMode == Game) {
        playerSteers = 1;
        return;
    }
    KVCamera* camera = scene.worker.camera;
    if (!camera) {
        playerSteers = 0;
        return;
    }
    playerSteers = camera->name.contains(kGameCameraMark) ? 1 : 0;
    if (playerSteers && camera->controller && camera->controller->classId() == KVFlightController::kClassId)
        scene.worker.setPlayerController(static_cast<KVFlightController*>(camera->controller));
}

// ---- the frame ---------------------------------------------------------------------------------

void SceneDirector::setUserControl(int on) {
    if (on != userControl) {
        userControl = on;
        KVFlightController* player = this->player();
        if (gameScene && player) player->mode = on ? KVFlightController::HandFlying : KVFlightController::Playback;
    }
    if (on) idleEndTime = frameTime + kIdleSeconds;
}

KVFlightController* SceneDirector::player() const {
    return dynamic_cast<KVFlightController*>(scene.worker.playerController);
}

void SceneDirector::setAutopilot(int on) {
    KVFlightController* player = this->player();
    if (gameScene && player) player->mode = on ? KVFlightController::Playback : KVFlightController::HandFlying;
}

void SceneDirector::frame() {
    try {
        runFrame();
    } catch (const Refusal& r) {
        lastRefusal = r;
        replaceRefusedWorld();
    } catch (...) {
        replaceRefusedWorld();
    }
}

void SceneDirector::runFrame() {
    input.pollCursor();
    if (runMode != Preview && input.active) {
        input.pollKeyboard();
        if (input.firePressed && playerSteers) {
            setUserControl(1);
            fireRequested = 1;
        }
        // Down, up, left, right: steering rates for the player, or look steps for the camera.
        const std::int32_t flags[4] = {input.down, input.up, input.left, input.right};
        const float pitchSteps[4] = {flipY ? kTurnRate : -kTurnRate, flipY ? -kTurnRate : kTurnRate, 0.0f, 0.0f};
        const float yawSteps[4] = {0.0f, 0.0f, kTurnRate, -kTurnRate};
        const float lookPitchSteps[4] = {kLookStep, -kLookStep, 0.0f, 0.0f};
        const float lookYawSteps[4] = {0.0f, 0.0f, -kLookStep, kLookStep};
        for (int i = 0; i < 4; ++i) {
            if (!flags[i]) continue;
            if (userControl != 1) {
                userControl = 1;
                setAutopilot(0);
            }
            idleEndTime = frameTime + kIdleSeconds;
            if (playerSteers) {
                pitchRate += pitchSteps[i];
                yawRate += yawSteps[i];
            } else {
                lookPitch += lookPitchSteps[i];
                lookYaw += lookYawSteps[i];
            }
        }
    }
    if (paused) return;
    advanceTime();
    drawFrame(0.0f, pitchRate, yawRate, 0.0f, lookPitch, lookYaw);
    yawRate = 0.0f;
    pitchRate = 0.0f;
    if (framesStaySlow()) {
        replaceRefusedWorld();
        return;
    }
    handleGameEvents();
    if (joyStick != 0) {
        input.left = 0;
        input.up = 0;
        input.right = 0;
        input.down = 0;
    }
}

bool SceneDirector::framesStaySlow() {
    if (snapshotBuffer) return false;
    const float spent = transformTimer.last + renderTimer.last + collideTimer.last;
    if (spent <= kSlowFrameSeconds) {
        slowFrames = 0;
        return false;
    }
    ++slowFrames;
    char line[96];
    if (spent > kVerySlowFrameSeconds) {
        std::snprintf(line, sizeof line, "a frame of %.2f s, %g s allowed", static_cast<double>(spent),
                      static_cast<double>(kVerySlowFrameSeconds));
    } else if (slowFrames >= kSlowFramesInARow) {
        std::snprintf(line, sizeof line, "%d frames in a row of more than %g s", static_cast<int>(slowFrames),
                      static_cast<double>(kSlowFrameSeconds));
    } else {
        return false;
    }
    lastRefusal.emplace(RefusalReason::SlowFrames, line);
    return true;
}

void SceneDirector::advanceTime() {
    const float previousTime = frameTime;
    frameTime = currentTime();
    if (frameTime < previousTime) {
        // The scene time went back (a looping scene started over at 0, a screenshot series
        // ended): a scene switch, camera change or end of user control set for a later time would
        // wait for a time a short loop never reaches. Each keeps the time it had left, pulled
        // back by as much as the clock went back. Time running forward leaves them alone.
        const float back = previousTime - frameTime;
        nextSwitchTime -= back;
        nextCameraTime -= back;
        idleEndTime -= back;
    }
    if (fireBlocked) {
        // The scene time went back (a looping scene started over at 0): the gun would wait for a
        // time the clock may never reach again. What was left of the reload at the last frame is
        // carried over to the new time, and no reload outlasts one gun interval from now. While
        // time runs forward neither step changes fireUnblockTime.
        if (frameTime < previousTime) {
            const float left = fireUnblockTime - previousTime;
            fireUnblockTime = frameTime + (left > 0.0f ? left : 0.0f);
        }
        if (fireUnblockTime > frameTime + fireInterval) fireUnblockTime = frameTime + fireInterval;
    }
    if (fireRequested && !fireBlocked) {
        scene.worker.fire(frameTime);
        fireRequested = 0;
        fireBlocked = 1;
        gunFired = 1;
        fireUnblockTime = frameTime + fireInterval;
    } else if (fireBlocked && frameTime >= fireUnblockTime) {
        fireBlocked = 0;
    }
    if (runMode != Game) updateAutoplay();
}

void SceneDirector::updateAutoplay() {
    if (userControl) {
        nextAutoFireTime = frameTime + kAutoFireSeconds;
        if (frameTime >= idleEndTime) {
            setUserControl(0);
            idleEndTime = frameTime + kIdleSeconds;
        }
        return;
    }
    if (autoSwitchScenes && nextSwitchTime <= frameTime) {
        nextSwitchTime = frameTime + switchPeriod;
        if (nextScene()) frameTime = 0.0f;
    }
    if (frameTime > nextCameraTime) {
        nextCameraTime = frameTime + kCameraSeconds;
        if (scene.worker.cameras.entries() > 1) nextCamera();
    }
    if (frameTime >= nextAutoFireTime) {
        fireRequested = 1;
        nextAutoFireTime = frameTime + kAutoFireSeconds;
    }
    if (autoFireTimeWentBack(nextAutoFireTime, frameTime)) nextAutoFireTime = 0.0f;
}

void SceneDirector::handleGameEvents() {
    if (exploded) {
        exploded = 0;
        explosionSound = 1;
    }
    if (won) {
        won = 0;
        outcome = 2;
        timedOut = 1;  // the level restarts below
        KVWorker& content = scene.worker;
        if (gameScene && content.flockIndex >= 0) {
            if (KVFlock* flock =
                    sceneio::elementAs<KVFlock>(content.flocks, static_cast<std::size_t>(content.flockIndex)))
                flock->gameFlag = 1;
        }
    }
    if (timedOut) {
        if (!outcome) outcome = 1;
        timedOut = 0;
        scene.worker.restartFlock(frameTime);
    }
}

void SceneDirector::resetTimers() {
    fireUnblockTime = 0.0f;
    nextSwitchTime = switchPeriod;
    nextAutoFireTime = kAutoFireSeconds;
    nextCameraTime = kCameraSeconds;
    idleEndTime = kIdleSeconds;
    fireInterval = kFireInterval;
    frameTime = 0.0f;
    if (runMode != Game && gameScene) {
        capFlockTimeLimits();
        startTimerBar(kSaverFlockLimit);
    }
    yawRate = 0.0f;
    pitchRate = 0.0f;
    lookPitch = 0.0f;
    lookYaw = 0.0f;
    slowFrames = 0;
}

void SceneDirector::capFlockTimeLimits() {
    RWOrdered& flocks = scene.worker.flocks;
    for (std::size_t i = 0; i < flocks.entries(); ++i) {
        KVFlock* flock = sceneio::elementAs<KVFlock>(flocks, i);
        if (flock && flock->timeLimit != 0.0f) flock->timeLimit = kSaverFlockLimit;
    }
}
