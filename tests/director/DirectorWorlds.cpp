#include "DirectorWorlds.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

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

long processId() {
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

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
    if (spec.playerCamera >= 0 && spec.playerCamera < static_cast<int>(cameras.size()))
        w.setPlayerController(static_cast<KVFlightController*>(cameras[spec.playerCamera]->controller));
    if (spec.flocks > 0) {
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
    return std::vector<unsigned char>(out.begin(), out.end());
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void writeWorld(const std::string& path, const WorldSpec& spec) { writeFile(path, worldBytes(spec)); }

ScratchFolder::ScratchFolder() {
    // Several test programs (other build folders, a parallel ctest) share the temporary
    // directory: the name carries the process id, and a folder that already exists belongs to
    // someone else, so the next name is tried instead of emptying it.
    static std::atomic<int> counter{0};
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    const std::string stem = "vantrel-director-" + std::to_string(processId()) + "-";
    for (;;) {
        const fs::path p = base / (stem + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            break;
        }
        if (ec && !fs::exists(p)) throw fs::filesystem_error("cannot create a scratch folder", p, ec);
    }
    prefix_ = path_ + "/";
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace directortest
