// SceneDirector: the renderer plus everything that decides what is shown and played. The list of
// installed scene files and the switch between them, loading a scene by path or from a stream,
// the choice of the game level, the player's and the camera's input turned into steering and look
// angles, the gun, the screen saver's autoplay (autopilot after idle time, camera changes,
// automatic fire), and the game's outcome, gun and explosion flags. It keeps copies of the
// settings that it and the programs need. Both programs have exactly one.
//
// Run modes: 0 the game, 1 the screen saver, 2 the preview.
//
// A scene that cannot be loaded (missing, unreadable, corrupt) is cleared, never shown half
// restored: a scene switch skips it and goes on with the next listed scene, and when no listed
// scene loads, with the built-in world (when the program handed one over, setBuiltinWorld).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/director/SceneInput.h"
#include "engine/render/SceneRenderer.h"
#include "kit/KitList.h"
#include "kit/KitString.h"

class KVFlightController;
class SettingsRecord;
class VirtualInStream;

// The level, flock and scene part a game load uses.
struct LevelChoice {
    std::int32_t levelIndex = 0;  // 0 to 5
    std::int32_t flock = 0;       // index of the flock to play
    std::int32_t part = 1;        // part of the scene file: 2 for levels 3 to 5, else 1
};

// The game's choice at a load. currentLevelIndex 0 (the first load of a run): the level within its
// group of six and the flock within three, from the stored level when useLevel is set, else the
// first of each; a later load keeps currentLevelIndex and plays flock 0. A negative stored level
// counts as 0.
LevelChoice chooseLevel(std::int32_t currentLevelIndex, std::int32_t level, std::int32_t useLevel);

// The level the game stores when the player leaves (storeLevelProgress): the stored level's group
// of six at the position the run reached. False when the run got no further in its group than the
// stored level's position (whose remainder has the stored level's sign), or when that level would be
// past the largest there is.
bool levelReached(std::int32_t storedLevel, std::int32_t levelIndex, std::int32_t& reached);

// The folder scanScenes lists for a path: a path naming a ".tnt" file (any case) is cut after its
// last separator, '/' or '\' whichever comes later; a bare file name gives the current folder
// (""). Any other path is taken as the folder itself.
KitString sceneFolder(const KitString& path);

// True when the next automatic shot is more than half a second ahead of the frame time, i.e. the
// scene time went back (a loop, a new scene). Float rounding of "time + 0.5" is not mistaken for it.
bool autoFireTimeWentBack(float nextAutoFireTime, float frameTime);

class SceneDirector : public SceneRenderer {
public:
    enum RunMode : std::int32_t { Game = 0, Saver = 1, Preview = 2 };

    // Autoplay and gun timing, seconds.
    static constexpr float kIdleSeconds = 6.0f;
    static constexpr float kAutoFireSeconds = 0.5f;
    static constexpr float kCameraSeconds = 30.0f;
    static constexpr float kFireInterval = 0.16f;
    static constexpr float kSaverFlockLimit = 60.0f;
    // The switch period: the setting's default, and the range of periods taken as given (a
    // second up to 2^24 s, the longest the float scene clock counts second by second).
    static constexpr float kDefaultSwitchMinutes = 1.0f;
    static constexpr float kMinSwitchSeconds = 1.0f;
    static constexpr float kMaxSwitchSeconds = 16777216.0f;
    // Degrees per second of a steering arrow; degrees per frame of a look arrow.
    static constexpr float kTurnRate = 65.0f;
    static constexpr float kLookStep = 1.0f;
    // The last defence against a world whose frames stay slow (the start bounds keep out the slow
    // worlds we know of): kSlowFramesInARow frames in a row of more than kSlowFrameSeconds each
    // (the three stage times, on the performance counter), or a single frame of more than
    // kVerySlowFrameSeconds, make it give way as a world refused in a frame does. Frames of a
    // screenshot series, which write a file each, do not count.
    static constexpr float kSlowFrameSeconds = 0.25f;
    static constexpr std::int32_t kSlowFramesInARow = 20;
    static constexpr float kVerySlowFrameSeconds = 2.0f;

    // ---- fields, in declared order ----
    SceneInput input;
    std::int32_t sceneIndex = 0;
    std::int32_t levelIndex = 0;
    float frameTime = 0.0f;
    std::int32_t runMode = Game;
    std::int32_t outcome = 0;       // 0 none, 1 lost (time out), 2 won; the game loop clears it
    std::int32_t playerSteers = 0;  // 1: the arrows steer the player; 0: they turn the view
    std::int32_t userControl = 0;
    std::int32_t autoSwitchScenes = 0;
    std::int32_t switchMode = 1;
    std::int32_t gunFired = 0;        // the game loop clears it
    std::int32_t explosionSound = 0;  // the game loop clears it
    std::int32_t fireRequested = 0;
    std::int32_t fireBlocked = 0;
    std::int32_t gameScene = 0;  // the scene's path contains "demo"
    std::int32_t flipY = 0;
    std::int32_t joyStick = 0;  // 0 keyboard, 1 joystick, 2 mouse
    float nextSwitchTime = 0.0f;
    float nextAutoFireTime = kAutoFireSeconds;
    float idleEndTime = kIdleSeconds;
    float nextCameraTime = kCameraSeconds;
    float fireUnblockTime = 0.0f;
    float fireInterval = kFireInterval;
    float switchPeriod = 60.0f;
    float switchMinutes = 1.0f;
    std::int32_t displayWidth = 800;
    std::int32_t displayHeight = 600;
    std::int32_t displayBits = 16;
    std::int32_t level = 0;
    std::int32_t useLevel = 0;
    std::int32_t playMusic = 1;
    std::int32_t playEffects = 1;
    KitString sceneFile;  // the configured scene, then the scene last loaded by path
    std::int32_t playWave = 0;
    KitString waveFile;
    KitString help;
    float yawRate = 0.0f;  // degrees per second, this frame
    float pitchRate = 0.0f;
    float lookPitch = 0.0f;  // accumulated orbit angles of the current camera, degrees
    float lookYaw = 0.0f;
    KitString cdrom;
    KitList<KitString> sceneList;  // paths of the scene files found, in the order found
    std::int32_t slowFrames = 0;   // slow frames in a row; 0 at every scene start

    SceneDirector();
    ~SceneDirector() override;

    // One loop turn: input, time, the frame, the game events. Never throws: a frame that fails (an
    // exception of any kind) refuses the world, and the program goes on with another (see start);
    // a Refusal's reason, and that of frames that stay slow, is kept in lastRefusal.
    void frame();
    // SceneRenderer::start, and when the world is refused there: in the screen saver the next
    // listed scene that loads and starts takes its place, then the built-in world; in the game and
    // the preview the empty scene stays. 1 when the world read last started. Never throws.
    int start(int viewWidth, int viewHeight);

    // The record's flavour = runMode, the record's load, applySettings.
    void loadSettings(SettingsRecord& settings);
    // Copies the settings the director and the programs use.
    void applySettings(const SettingsRecord& settings);
    // The reverse of applySettings: the director's copies back into the record (the switch minutes
    // truncated to whole minutes); fullScreen and snapshotDir are left alone.
    void copyToSettings(SettingsRecord& settings) const;
    // The game's Escape: when the run reached a later position in its group of six levels than the
    // stored level holds, the level becomes that position of the same group and the record is
    // copied and saved; otherwise nothing is written.
    void storeLevelProgress(SettingsRecord& settings);
    // switchMinutes = minutes, switchPeriod = minutes x 60; a period under a second, over 2^24 s or
    // not a number (a stored 0 or negative value above all) takes the default of one minute.
    void setSwitchMinutes(float minutes);
    void setDefaults();

    // Lists the ".tnt" files of the folder of path (of sceneFile when path is empty).
    void scanScenes(const KitString& path);
    int sceneCount() const;
    // The path at index; empty for an index out of range.
    KitString sceneName(int index) const;

    // Loads a scene file; 1 or 0. A failed load leaves the scene cleared; in the screen saver
    // (run mode 1) the next listed scenes and then the built-in world are tried in its place.
    int loadSceneFile(const KitString& path);
    // Loads a scene in the stream encoding (the built-in world); 1 or 0.
    int loadSceneFromStream(VirtualInStream& stream);
    // Switches to the next listed scene that loads; 1 when it switched.
    int nextScene();

    void previousCamera();
    void nextCamera();
    void takeSnapshot(const KitString& folder);
    void toggleSnapshotSeries(const KitString& folder);
    void selectProjectile(const KitString& name);

    // The built-in world in the stream encoding, kept by the program for the whole run (a
    // resource); the fallback when no listed scene loads. Null forgets it.
    void setBuiltinWorld(const void* data, std::size_t size);
    // Loads the built-in world handed over with setBuiltinWorld; 0 without one or when it fails.
    int loadBuiltinWorld();

    // ---- the frame's steps ----
    void setUserControl(int on);
    void setAutopilot(int on);
    void advanceTime();
    void updateAutoplay();
    void handleGameEvents();
    void resetTimers();
    void capFlockTimeLimits();
    // gameScene = path contains "demo" (exact case); returns it.
    int checkDemoScene(const KitString& path);
    void findGameCamera();

private:
    // loadSceneFile's steps for one path.
    int loadOneSceneFile(const KitString& path);
    // The steps after a switch has read a scene: flock, projectile, start, camera, timers. False
    // when the start refused the world (the empty scene then runs).
    bool startSwitchedScene(const KitString& path);
    // The built-in world read and started in place of the scene (the empty scene without one).
    void startBuiltinWorld();
    // What follows a world refused at its start or in a frame (see start); never throws.
    void replaceRefusedWorld();
    void goOnAfterRefusal();
    void runFrame();
    // Counts the frame just drawn; true when the world's frames have stayed slow, or this one alone
    // took too long (lastRefusal then says which).
    bool framesStaySlow();
    void clearScene();
    // The content's player controller as the flight controller it is (null without one).
    KVFlightController* player() const;

    const void* builtinWorld_ = nullptr;
    std::size_t builtinWorldSize_ = 0;
};
