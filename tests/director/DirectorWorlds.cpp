/*
 * Fills an engine scene from a WorldSpec and turns it into bytes through the engine's own save
 * operations. Both byte functions register the game classes, then run the same builder on a fresh
 * scene, so the file and stream encodings describe the same world. The file form takes a detour
 * through a scratch folder and is read back whole, while the stream form is collected in a string
 * buffer.
 */
#include "DirectorWorlds.h"

#include <sstream>
#include <string>

#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "persistence/Persistence.h"
#include "tests/support/WholeFile.h"

namespace directortest {
namespace {

void build(KVScene& scene, const WorldSpec& spec) {
    KVWorker& w = scene.worker;
    std::vector<KVCamera*> cameras;
    for (const std::string& name : spec.cameras) {
        auto* camera = new KVCamera(name.c_str());
        auto* flight = new KVFlightController();
        flight->mode = spec.cameraMode;
        camera->controller = flight;
        w.addNode(camera, nullptr);
        cameras.push_back(camera);
    }
    if (!cameras.empty()) w.setCamera(cameras.front());
    // The default of -1, like an index past the last camera, leaves the player controller unset.
    // The size is cast to int so that the comparison stays signed.
    if (spec.playerCamera >= 0 && spec.playerCamera < static_cast<int>(cameras.size()))
        w.setPlayerController(static_cast<KVFlightController*>(cameras[spec.playerCamera]->controller));
    if (spec.flocks > 0) {
        // The flocks name this object after the star, as in "swarm0*Zib", so it is added once and
        // ahead of them.
        w.addNode(new KVObject("Zib"), nullptr);
        for (int i = 0; i < spec.flocks; ++i) {
            auto* flock = new KVFlock(("swarm" + std::to_string(i) + "*Zib").c_str());
            flock->boidCount = spec.boids;
            flock->spacing = 2.0f;
            flock->speed = 1.0f;
            flock->separationThreshold = 0.5f;
            flock->timeLimit = spec.timeLimit;
            w.addNode(flock, nullptr);
        }
    }
    if (spec.projectile) w.templates.insert(new KVRocket("Bouncer", nullptr, 20.0f, KVRocket::kDefaultLifetime));
    scene.duration = spec.duration;
}

}  // namespace

std::vector<unsigned char> worldBytes(const WorldSpec& spec) {
    registerGameClasses();
    KVScene scene;
    build(scene, spec);
    ScratchFolder folder;
    const std::string path = folder.file("world.tnt");
    {
        // The inner scope ends the writer's life before the file is read back.
        BinaryFile f(path.c_str(), "wb");
        scene.saveObject(f);
    }
    return testsupport::readWholeFile<std::vector<unsigned char>>(path);
}

std::vector<unsigned char> worldStreamBytes(const WorldSpec& spec) {
    registerGameClasses();
    KVScene scene;
    build(scene, spec);
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    {
        BinaryOutStream s(&buf);
        scene.saveObject(s);
    }
    const std::string out = buf.str();
    // Copying by iterators keeps zero bytes, which a C string copy would stop at.
    return std::vector<unsigned char>(out.begin(), out.end());
}

void writeWorld(const std::string& path, const WorldSpec& spec) { testsupport::writeWholeFile(path, worldBytes(spec)); }


}  // namespace directortest
