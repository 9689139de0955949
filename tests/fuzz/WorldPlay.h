// The engine fuzz target's world player: a scene read and played as the programs play one, through
// a scene director in the game's, the screen saver's or the preview's run mode, drawing into the
// checking GL recorder (GlCallChecks.h: a call GL would refuse aborts).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayOptions {
    int runMode = 0;          // SceneDirector::RunMode
    int level = 0;            // the stored level of the game's settings (useLevel set)
    bool gameScene = true;    // the file's name holds "demo": played as the game
    bool alphaTest = true;    // the GL library may draw alpha-tested objects
    bool joystick = false;    // steering by joystick (the frame clears the arrows after it)
};

// Reads the bytes as a scene file (file encoding, by path, with the game's level choice) or as the
// built-in world (stream encoding), starts it in a view and plays a fixed script of frames:
// steering and fire, the camera keys, fog changes, a pause, a resize, time jumps that end rockets,
// explosions and flock time limits, and in the screen saver a scene switch. Ends by releasing the
// scene and checking that GL was left with nothing open and no name undeleted.
void playWorld(const std::uint8_t* data, std::size_t size, bool file, const PlayOptions& options);
