// The game's sounds: the five wave files it loads at window creation, what it plays from the scene
// director's outcome, gun and explosion flags after every frame, and what focus changes and the end
// of an outcome sound do to the swarm loop.
#pragma once

#include "game/SoundDevice.h"

class SceneDirector;
class SceneRenderer;

namespace gamesound {

// Keys of the game's sounds.
constexpr int kSwarmLoop = 1;
constexpr int kGun = 2;
constexpr int kLost = 3;
constexpr int kWon = 4;
constexpr int kExplosion = 5;

// The files, relative to the current folder.
extern const char* const kSwarmLoopFile;  // "sounds\zibbets.wav"
extern const char* const kGunFile;        // "sounds\Bgun.wav"
extern const char* const kLostFile;       // "sounds\fail.wav"
extern const char* const kWonFile;        // "sounds\winner.wav"
extern const char* const kExplosionFile;  // "sounds\explode.wav"

}  // namespace gamesound

// Starts the device (its result is not looked at), loads the swarm loop and starts it endlessly when
// the director's playMusic is set, then loads the four effects when playEffects is set.
void loadGameSounds(SoundDevice& sound, const SceneDirector& director);

// After a frame: a lost or won level pauses the swarm loop, stops the gun and plays its outcome
// sound, telling notify when it ends; else a shot plays the gun. An explosion plays its sound at its
// distance in either case. Then the outcome, gun and explosion flags are cleared.
void playFrameSounds(SoundDevice& sound, SceneDirector& director, SoundWindow notify);

// The window gained the focus: every sound goes on, and the swarm loop starts again when it is not
// playing (it was never started, or was stopped).
void resumeGameSounds(SoundDevice& sound);
// The window lost the focus: every sound holds.
void pauseGameSounds(SoundDevice& sound);
// An outcome sound ended (MM_WOM_DONE): unless the game is paused, the swarm loop goes on where the
// outcome paused it, or starts again.
void outcomeSoundEnded(SoundDevice& sound, const SceneRenderer& renderer);
