/*
 * Drives a SoundDevice from the director's flags. loadGameSounds comes first, since the later
 * calls name sounds by key alone. playFrameSounds consumes the flags a frame left, and the end of
 * an outcome sound, reported to the notify window, leads to outcomeSoundEnded, which brings the
 * swarm loop back.
 */
#include "game/GameSounds.h"

#include "engine/director/SceneDirector.h"

namespace gamesound {

const char* const kSwarmLoopFile = "sounds\\zibbets.wav";
const char* const kGunFile = "sounds\\Bgun.wav";
const char* const kLostFile = "sounds\\fail.wav";
const char* const kWonFile = "sounds\\winner.wav";
const char* const kExplosionFile = "sounds\\explode.wav";

}  // namespace gamesound

using namespace gamesound;

void loadGameSounds(SoundDevice& sound, const SceneDirector& director) {
    sound.init();
    if (director.playMusic) {
        sound.loadWave(kSwarmLoopFile, kSwarmLoop);
        sound.play(kSwarmLoop, SoundDevice::kLoopEndless, nullptr);
    }
    if (director.playEffects) {
        sound.loadWave(kGunFile, kGun);
        sound.loadWave(kLostFile, kLost);
        sound.loadWave(kWonFile, kWon);
        sound.loadWave(kExplosionFile, kExplosion);
    }
}

void playFrameSounds(SoundDevice& sound, SceneDirector& director, SoundWindow notify) {
    // An outcome takes precedence: a shot flagged in the same frame is cleared below without being
    // heard.
    if (director.outcome == 1 || director.outcome == 2) {
        sound.pause(kSwarmLoop);
        sound.stop(kGun);
        sound.play(director.outcome == 1 ? kLost : kWon, 0, notify);
    } else if (director.gunFired) {
        sound.play(kGun, 0, nullptr);
    }
    if (director.explosionSound) {
        sound.setDistance(kExplosion, director.explosionDistance);
        sound.play(kExplosion, 0, nullptr);
    }
    // Left set, a flag would play its sound again after the next frame.
    director.outcome = 0;
    director.gunFired = 0;
    director.explosionSound = 0;
}

void resumeGameSounds(SoundDevice& sound) {
    sound.resume(SoundDevice::kAllSounds);
    if (!sound.isPlaying(kSwarmLoop)) sound.play(kSwarmLoop, SoundDevice::kLoopEndless, nullptr);
}

void pauseGameSounds(SoundDevice& sound) { sound.pause(SoundDevice::kAllSounds); }

void outcomeSoundEnded(SoundDevice& sound, const SceneRenderer& renderer) {
    if (renderer.paused) return;
    // isPlaying has to count a paused loop as playing, or the loop would start over here instead
    // of going on.
    if (sound.isPlaying(kSwarmLoop))
        sound.resume(kSwarmLoop);
    else
        sound.play(kSwarmLoop, SoundDevice::kLoopEndless, nullptr);
}
