// Writes engine fuzz seeds that play the game: small worlds that, played once by the fuzz target's
// script (WorldPlay.cpp), fire rockets that hit a target and explode (KVRocket::explode), run the
// countdown bar (KVTimerBarController::update), have the director choose the played flock
// (KVWorker::selectFlock, which only a load by path of a "demo" file does), restart it when its short
// time limit runs out (KVWorker::restartFlock), and compile display lists for objects of every draw
// list, a background and the templates (SceneRenderer::compileList). The same world goes in as the
// game's file, the screen saver's file (which it switches to again), the built-in world (stream
// encoding) and the preview's world without the alpha test; a two-part file whose second part holds
// two flocks is read at the stored level 4 (part 2, flock 1).
// Build it against a native build's static libraries, e.g. with B=build/native:
//   g++ -std=c++17 -g -fsanitize=address,undefined -I. -Itools/worldgen tests/fuzz/make_game_corpus.cpp \
//       $B/tools/worldgen/libworldgen_core.a $B/engine/render/libengine_render.a \
//       $B/engine/game/libengine_game.a $B/engine/scene/libengine_scene.a \
//       $B/engine/render/libengine_render.a $B/engine/game/libengine_game.a \
//       $B/engine/scene/libengine_scene.a $B/platform/seams/libplatform_seams.a \
//       $B/engine/anim/libengine_anim.a $B/persistence/libpersistence.a -ljpeg -o /tmp/make_game_corpus \
//     && /tmp/make_game_corpus tests/fuzz/engine_corpus
// (libworldgen_core.a is built with `cmake --build $B --target worldgen_core`.)
#include <cstdio>
#include <string>

#include "SceneIo.h"
#include "engine/director/SceneDirector.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "tests/fuzz/EngineInput.h"
#include "tests/fuzz/SeedFiles.h"
#include "tests/scene/TriangleObjects.h"
#include "tests/support/ScratchFolder.h"

using fuzzseeds::Bytes;

namespace {

constexpr std::int32_t kBlended = 3;  // any draw kind but opaque and alpha-tested

KVTransformController* placedAt(const Point& p) {
    auto* c = new KVTransformController;
    c->position.value = p;
    return c;
}

// A triangle (-r, 0, 0), (r, 0, 0), (0, r, 0) of one face, at p when a place is given.
KVObject* triangle(const char* name, float r, std::int32_t drawKind = KVObject::kOpaque,
                   KVTransformController* place = nullptr) {
    KVObject* o = scenetest::triangleOfRadius(name, r);
    o->drawKind = drawKind;
    if (place) o->controller = place;
    return o;
}

// The played world. The player's camera "gameCam" stands at the origin looking down -z; the
// target, a triangle of radius 3 whose lower edge crosses the line of fire 2.5 units ahead, is
// where the first rocket (20 units a second, fired at time 0) is two frames of the script later;
// the rocket "Bouncer" explodes into "boom", whose first sub-object stays as debris. Flocks of
// three creatures ("swarm<i>*Zib") fly a few units further on; the first one's time limit is half
// a second. A countdown bar, a light, a fog, a texture on the target and the background, and an
// object in each of the alpha-tested and blended lists complete it.
void buildGame(KVScene& scene, int flocks) {
    KVWorker& w = scene.worker;
    auto* texture = new KVOpenGLTexture;
    texture->name = "skin";
    texture->fileName = "skin.bmp";
    texture->allocatePixels(2, 2);
    scene.textures.insert(texture);
    scene.fogs.insert(new KVFog("mist"));

    auto* camera = new KVCamera("gameCam");
    auto* player = new KVFlightController;
    camera->controller = player;
    w.addNode(camera, nullptr);
    w.setCamera(camera);
    w.setPlayerController(player);
    w.addNode(new KVCamera("chase", nullptr), nullptr);
    w.addNode(new KVLight("sun"), nullptr);

    KVObject* target = triangle("Target", 3.0f, KVObject::kOpaque, placedAt(Point(0, 0, -2.5f)));
    target->hitFlags = KVObject::kTarget;
    target->material = new KVMaterial;
    target->textures.insert(texture);
    w.addNode(target, nullptr);
    w.addNode(triangle("Leaf", 1.0f, KVObject::kAlphaTested, placedAt(Point(4, 0, -8))), nullptr);
    w.addNode(triangle("Glass", 1.0f, kBlended, placedAt(Point(-4, 0, -8))), nullptr);

    KVObject* bar = triangle("bar", 1.0f, KVObject::kOpaque, nullptr);
    auto* countdown = new KVTimerBarController;
    bar->controller = countdown;
    w.addNode(bar, camera);
    w.timerBar = countdown;

    w.addNode(triangle("Zib", 0.5f), nullptr);
    for (int i = 0; i < flocks; ++i) {
        auto* flock = new KVFlock(("swarm" + std::to_string(i) + "*Zib").c_str());
        flock->controller = placedAt(Point(0, 0, -6.0f - 4.0f * i));
        flock->boidCount = 3;
        flock->spacing = 2.0f;
        flock->speed = 1.0f;
        flock->separationThreshold = 0.5f;
        flock->timeLimit = i == 0 ? 0.5f : 20.0f;
        w.addNode(flock, nullptr);
    }

    auto* rocket = new KVRocket("Bouncer", nullptr, 20.0f, KVRocket::kDefaultLifetime);
    rocket->mesh = scenetest::meshOf({Point(-0.5f, 0, 0), Point(0.5f, 0, 0), Point(0, 0.5f, 0)});
    scenetest::withOneFace(rocket);
    rocket->hitFlags = KVObject::kProjectile;
    KVObject* boom = triangle("boom", 1.0f, kBlended);
    boom->addChild(triangle("debris", 0.5f));
    rocket->explosionTemplate = boom;
    w.templates.insert(rocket);
    w.projectile = rocket;

    KVObject* background = triangle("sky", 50.0f, KVObject::kOpaque, placedAt(Point(0, 0, -90)));
    background->textures.insert(texture);
    w.background = background;
}

void write(const std::string& dir, const std::string& name, const EngineInput& input, const Bytes& bytes) {
    if (bytes.size() + 1 > fuzzseeds::kMaxSeedBytes) {
        std::fprintf(stderr, "%s: %zu bytes, too big for a seed\n", name.c_str(), bytes.size());
        return;
    }
    fuzzseeds::writeSeed(dir + "/" + name, input.encode(), bytes);
    std::printf("%s: %zu bytes\n", name.c_str(), bytes.size() + 1);
}

EngineInput inputFor(bool file, int runMode, int level = 0, bool alphaTest = true) {
    EngineInput in;
    in.file = file;
    in.play.runMode = runMode;
    in.play.level = level;
    in.play.alphaTest = alphaTest;
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (!fuzzseeds::seedFolder(argc, argv, dir)) return 2;
    registerGameClasses();
    // The file encoding is written through scratch files of this process.
    testsupport::ScratchFolder scratch("game-seeds");
    worldgen::setScratchDirectory(scratch.prefix());

    KVScene game;
    buildGame(game, 1);
    const Bytes file = worldgen::fileBytes(game);
    write(dir, "game.file", inputFor(true, SceneDirector::Game), file);
    write(dir, "game_saver.file", inputFor(true, SceneDirector::Saver), file);
    write(dir, "game_builtin.stream", inputFor(false, SceneDirector::Saver), worldgen::streamBytes(game));
    write(dir, "game_preview_no_alpha_test.file", inputFor(true, SceneDirector::Preview, 0, false), file);

    // Part 1 a plain world, part 2 the game with two flocks; they share the target's texture.
    KVScene plain, twoFlocks;
    plain.worker.addNode(new KVCamera("cam"), nullptr);
    plain.worker.addNode(triangle("rock", 1.0f), nullptr);
    buildGame(twoFlocks, 2);
    std::string error;
    RWCollectable* shared = twoFlocks.textures(0);
    plain.textures.insert(shared);
    const Bytes parts = worldgen::multiPartBytes({&plain, &twoFlocks}, {shared}, error);
    plain.textures.clear();
    if (parts.empty()) {
        std::fprintf(stderr, "game_parts: %s\n", error.c_str());
        return 1;
    }
    write(dir, "game_parts_level4.file", inputFor(true, SceneDirector::Game, 4), parts);
    return 0;
}
