#include "tests/fuzz/WorldPlay.h"

#include <cstdio>
#include <string>

#include "GlRecorder.h"
#include "engine/director/SceneDirector.h"
#include "engine/render/GlBinding.h"
#include "persistence/BinaryStream.h"
#include "persistence/MemoryStreamBuffer.h"
#include "platform/seams/FakeSeams.h"
#include "tests/director/DirectorFakes.h"
#include "tests/fuzz/OwnershipCheck.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFrame = 1.0 / 16;
constexpr int kMaxLevelEnds = 3;

// Keys held during a frame.
enum Keys : unsigned { kNone = 0, kFire = 1, kUp = 2, kDown = 4, kLeft = 8, kRight = 16 };

// What the window code does before a frame, in this order.
enum Actions : unsigned {
    kNoAction = 0,
    kNextCamera = 1,
    kPreviousCamera = 2,
    kFog = 4,
    kFogOff = 8,
    kPause = 16,  // toggles the pause: the frame after it keeps the time
    kResize = 32,
    kNextScene = 64,  // the screen saver's scene switch (nothing in the other modes)
};

struct Step {
    double seconds;  // the clock moves this far before the frame
    unsigned keys;
    unsigned actions;
};

// A third of a second of steering and shooting with the camera keys, fog changes, a pause and a
// resize in it; then jumps past a flock's short time limit, the life of explosions and wrecks (2 s),
// the flight of rockets (10 s), the screen saver's idle time (6 s) and its camera period (30 s).
// Every frame costs, and a frame that ends a level respawns the played flock, which for a world at
// the start bounds costs as much as its start (some 50 ms in the fuzz build): with a dozen frames
// and at most kMaxLevelEnds respawns the heaviest worlds we know stay near 0.3 s a unit on a busy
// machine, well within the second a unit may take.
const Step kScript[] = {
    {0.0, kFire, kNoAction},
    {kFrame, kFire | kUp, kNextCamera},
    {kFrame, kUp, kFog},
    {kFrame, kFire | kLeft, kPreviousCamera},
    {kFrame, kRight, kPause},
    {0.5, kFire | kDown, kPause | kFogOff},
    {kFrame, kFire, kResize},
    {kFrame, kFire, kNoAction},
    {0.6, kNone, kNoAction},
    {2.5, kFire, kNextScene},
    {8.0, kNone, kNoAction},
    {22.0, kFire, kNoAction},
};

void hold(FakeInput& input, unsigned keys) {
    input.releaseAll();
    const std::pair<unsigned, int> map[] = {
        {kFire, keys::kSpace}, {kUp, keys::kUp}, {kDown, keys::kDown}, {kLeft, keys::kLeft}, {kRight, keys::kRight}};
    for (const auto& [key, code] : map)
        if (keys & key) input.press(code);
}

void act(SceneDirector& d, unsigned actions) {
    if (actions & kNextCamera) d.nextCamera();
    if (actions & kPreviousCamera) d.previousCamera();
    if (actions & kFog) d.selectFog(0);
    if (actions & kFogOff) d.selectFog(-1);
    if (actions & kPause) d.togglePause();
    if (actions & kResize) d.resize(kWidth / 2, kHeight / 2);
    if ((actions & kNextScene) && d.nextScene()) checkOwnership(d.scene, true);
}

// The scene file the director reads by path; one folder for the whole run of the fuzz target.
std::string writeSceneFile(const std::uint8_t* data, std::size_t size, const char* name) {
    static testsupport::ScratchFolder folder("engine-fuzz");
    const std::string path = folder.file(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return std::string();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::perror(path.c_str());
    std::fclose(f);
    return path;
}

void play(SceneDirector& d, FakeCounter& clock, FakeInput& input) {
    int ends = 0;
    for (const Step& step : kScript) {
        clock.advanceSeconds(step.seconds);
        hold(input, step.keys);
        act(d, step.actions);
        d.frame();
        // As the game's loop does, the outcome is read and cleared. Every won or lost level
        // respawns the played flock, which a world may make cost as much as its start: the play
        // ends after a few, so that a unit stays within its time.
        if (d.outcome != 0) {
            d.outcome = 0;
            if (++ends >= kMaxLevelEnds) return;
        }
    }
}

}  // namespace

void playWorld(const std::uint8_t* data, std::size_t size, bool file, const PlayOptions& options) {
    GlRecorder gl;
    gl.keepCalls = false;
    gl.install(glTable);
    FakeCounter clock;
    SeamOverride<PerformanceCounter> useClock(clock);
    StageTimer::frequency = clock.ticksPerSecond;
    FakeInput input;
    SeamOverride<InputSource> useInput(input);
    FakeLister lister;
    SeamOverride<DirectoryLister> useLister(lister);
    {
        SceneDirector d;
        d.runMode = options.runMode;
        d.level = options.level;
        d.useLevel = 1;
        d.joyStick = options.joystick ? 1 : 0;
        d.showStatistics = 1;
        d.input.setZones({0, 0, kWidth, kHeight});
        input.moveTo(kWidth / 2, kHeight / 2);

        int loaded = 0;
        if (file) {
            const char* name = options.gameScene ? "demo.tnt" : "world.tnt";
            const std::string path = writeSceneFile(data, size, name);
            // The screen saver lists the file twice, so that its scene switch reads it again.
            lister.names = {name, name};
            if (options.runMode != SceneDirector::Game) d.scanScenes(KitString(path.c_str()));
            loaded = d.loadSceneFile(KitString(path.c_str()));
        } else {
            d.setBuiltinWorld(data, size);
            loaded = d.loadBuiltinWorld();
        }
        if (loaded) checkOwnership(d.scene, true);
        if (!options.alphaTest) alphaTestCapable = 0;
        d.start(kWidth, kHeight);
        checkOwnership(d.scene, true);
        play(d, clock, input);
        d.releaseScene();
    }
    gl.checks.checkReleased();
    clearGlFunctions();
}
