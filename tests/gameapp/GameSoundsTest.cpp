// What the game plays: the five sounds loaded at window creation, the sounds of one frame's outcome,
// shot and explosion, and the swarm loop across focus changes and the end of an outcome sound.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/director/SceneDirector.h"
#include "engine/render/SceneRenderer.h"
#include "game/GameSounds.h"

namespace {

using Lines = std::vector<std::string>;

// A made-up handle that is just compared, to show that the game passes its own window on.
const SoundWindow kWindow = reinterpret_cast<SoundWindow>(std::uintptr_t{0x77});

// A device that writes down what it is asked.
class RecordingDevice : public SoundDevice {
public:
    Lines calls;
    // 1 also stands for a swarm that is paused and can be resumed; 0 means it has to be started
    // again.
    int swarmPlaying = 1;  // isPlaying's answer for the swarm loop

    // The comma writes the call down first and then yields the return value.
    int init() override { return note("init"), 0; }
    int shutdown() override { return note("shutdown"), 0; }
    int loadWave(const KitString& file, int key) override { return note("load " + file.str() + " " + std::to_string(key)), key; }
    // The window argument shows up as a suffix: " window" for kWindow, " ?" for some other handle,
    // nothing for null. A sound that reports its end to the wrong window thus fails the
    // comparison.
    int play(int key, int loops, SoundWindow notify) override {
        note("play " + std::to_string(key) + " " + std::to_string(loops) + (notify == kWindow ? " window" : notify ? " ?" : ""));
        return 0;
    }
    int playAndWait(int key, int loops) override { return note("playAndWait"), 0; }
    int stop(int key) override { return note("stop " + std::to_string(key)), 0; }
    int pause(int key) override { return note("pause " + std::to_string(key)), 0; }
    int resume(int key) override { return note("resume " + std::to_string(key)), 0; }
    int isPlaying(int key) override { return key == gamesound::kSwarmLoop ? swarmPlaying : 0; }
    // A stream prints 312.5 as "312.5", where std::to_string would give "312.500000".
    int setDistance(int key, float d) override {
        std::ostringstream s;
        s << "setDistance " << key << " " << d;
        note(s.str());
        return 1;
    }

private:
    void note(const std::string& line) { calls.push_back(line); }
};

class GameSounds : public ::testing::Test {
protected:
    void SetUp() override { StageTimer::frequency = 1; }
    // Shared by the cases of one test, so each case sets every field it depends on, while the
    // device is new per case and starts with an empty list.
    SceneDirector director;
    RecordingDevice sound;
};

TEST_F(GameSounds, LoadedAtStartAsTheSettingsAsk) {
    struct Case {
        int music, effects;
        Lines calls;
    };
    const Lines effects = {"load sounds\\Bgun.wav 2", "load sounds\\fail.wav 3", "load sounds\\winner.wav 4",
                           "load sounds\\explode.wav 5"};
    // The lists are compared in order: the swarm starts looping right after its own load, before
    // the effects are loaded. The device is initialised even when both settings are off.
    Lines both = {"init", "load sounds\\zibbets.wav 1", "play 1 -1"};
    both.insert(both.end(), effects.begin(), effects.end());
    Lines effectsOnly = {"init"};
    effectsOnly.insert(effectsOnly.end(), effects.begin(), effects.end());
    const Case cases[] = {
        {1, 1, both},
        {0, 1, effectsOnly},
        {1, 0, {"init", "load sounds\\zibbets.wav 1", "play 1 -1"}},
        {0, 0, {"init"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "music " << c.music << ", effects " << c.effects);
        RecordingDevice device;
        director.playMusic = c.music;
        director.playEffects = c.effects;
        loadGameSounds(device, director);
        EXPECT_EQ(device.calls, c.calls);
    }
}

TEST_F(GameSounds, OneFramesOutcomeShotAndExplosion) {
    struct Case {
        const char* what;
        int outcome, gun, explosion;
        Lines calls;
    };
    // The outcome comes first, then the shot, then the explosion. A loss or a win pauses the swarm
    // (1), stops the shot (2) and plays its own sound (3 or 4) with the window to notify, which is
    // how the game learns that the swarm may go on. It also swallows a shot of the same frame, but
    // not an explosion, whose distance is set before it plays. Outcome 3 is neither, so its shot
    // is heard.
    const Case cases[] = {
        {"nothing happened", 0, 0, 0, {}},
        {"a shot", 0, 1, 0, {"play 2 0"}},
        {"lost", 1, 0, 0, {"pause 1", "stop 2", "play 3 0 window"}},
        {"won", 2, 0, 0, {"pause 1", "stop 2", "play 4 0 window"}},
        {"a shot in the frame of a loss plays no shot", 1, 1, 0, {"pause 1", "stop 2", "play 3 0 window"}},
        {"an explosion", 0, 0, 1, {"setDistance 5 312.5", "play 5 0"}},
        {"a shot and an explosion", 0, 1, 1, {"play 2 0", "setDistance 5 312.5", "play 5 0"}},
        {"won with an explosion", 2, 0, 1,
         {"pause 1", "stop 2", "play 4 0 window", "setDistance 5 312.5", "play 5 0"}},
        {"an unknown outcome counts as none", 3, 1, 0, {"play 2 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDevice device;
        director.outcome = c.outcome;
        director.gunFired = c.gun;
        director.explosionSound = c.explosion;
        director.explosionDistance = 312.5f;
        playFrameSounds(device, director, kWindow);
        EXPECT_EQ(device.calls, c.calls);
        // The flags are cleared in each case, even for the unknown outcome and the swallowed shot,
        // so the next frame does not play them again.
        EXPECT_EQ(director.outcome, 0);
        EXPECT_EQ(director.gunFired, 0);
        EXPECT_EQ(director.explosionSound, 0);
    }
}

TEST_F(GameSounds, SwarmLoopAcrossFocusAndTheEndOfAnOutcome) {
    struct Case {
        const char* what;
        int paused;
        int swarmPlaying;
        // A plain function pointer lets one table hold all three events. The focus functions take
        // just the device and are wrapped in lambdas without captures; outcomeSoundEnded fits as
        // it is.
        void (*event)(SoundDevice&, const SceneRenderer&);
        Lines calls;
    };
    // Focus changes use key -1 instead of a single sound's key. On gaining focus the swarm is also
    // started if the device says it is not playing. When an outcome sound ends, the same answer
    // chooses between resuming the swarm and starting it afresh, but a paused game makes no call,
    // leaving the swarm silent until focus returns.
    const Case cases[] = {
        {"focus gained, swarm started", 0, 1, [](SoundDevice& s, const SceneRenderer&) { resumeGameSounds(s); },
         {"resume -1"}},
        {"focus gained, swarm never started", 1, 0, [](SoundDevice& s, const SceneRenderer&) { resumeGameSounds(s); },
         {"resume -1", "play 1 -1"}},
        {"focus lost", 0, 1, [](SoundDevice& s, const SceneRenderer&) { pauseGameSounds(s); }, {"pause -1"}},
        {"outcome ended: the paused swarm goes on", 0, 1, outcomeSoundEnded, {"resume 1"}},
        {"outcome ended: the swarm starts again", 0, 0, outcomeSoundEnded, {"play 1 -1"}},
        {"outcome ended while the game is paused", 1, 1, outcomeSoundEnded, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDevice device;
        device.swarmPlaying = c.swarmPlaying;
        // Matters for outcomeSoundEnded alone; the focus functions are not given the director.
        director.paused = c.paused;
        c.event(device, director);
        EXPECT_EQ(device.calls, c.calls);
    }
}

}  // namespace
