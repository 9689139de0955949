// Tiny worlds for the director tests, built with the engine's classes and written with the
// engine's own save operations, a scratch folder for them, and a clock that ticks like a frame
// loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/director/SceneDirector.h"
#include "platform/seams/FakeSeams.h"
#include "tests/support/ScratchFolder.h"

namespace directortest {

struct WorldSpec {
    // One camera per name, each with its own flight controller; the first is current.
    std::vector<std::string> cameras{"cam"};
    int cameraMode = 2;        // stored mode of every camera's flight controller
    int playerCamera = -1;     // index of the camera whose controller is the stored player
    int flocks = 0;            // flocks of creatures cloned from the object "Zib"
    int boids = 3;
    float timeLimit = 0.0f;
    bool projectile = true;    // a rocket template "Bouncer"
    float duration = 0.0f;
};

// The stored bytes of the world (file encoding).
std::vector<unsigned char> worldBytes(const WorldSpec& spec);
// The world in the stream encoding (as the built-in world is stored).
std::vector<unsigned char> worldStreamBytes(const WorldSpec& spec);
void writeWorld(const std::string& path, const WorldSpec& spec);

using testsupport::ScratchFolder;

// A performance counter at the 3.579545 MHz of the classic PC timer, so frame times are not
// binary fractions, moved on by one frame of a loop at `hz` frames per second.
class FrameClock : public FakeCounter {
public:
    explicit FrameClock(int hz = 32) : hz_(hz) { ticksPerSecond = 3579545; }
    void tick() { ticks += (ticksPerSecond + hz_ / 2) / hz_; }
    double seconds() const { return static_cast<double>(ticks) / static_cast<double>(ticksPerSecond); }

private:
    int hz_;
};

}  // namespace directortest
