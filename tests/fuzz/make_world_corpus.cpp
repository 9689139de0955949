// Writes engine fuzz seeds cut from the shipped worlds: pieces of the game level (a creature of
// each flock, the rocket template, its explosion, the countdown bar, the game camera) and a small
// patch of the world tool's terrain, each saved alone as a record in both encodings (first byte
// 0 stream, 1 file) when it fits the fuzzer's input limit (SeedFiles.h); a piece that is too big is written
// without its textures, or skipped with a note.
// Build it against a native build's static libraries, e.g. with B=build/native:
//   g++ -std=c++17 -g -fsanitize=address,undefined -I. -Itools/worldgen tests/fuzz/make_world_corpus.cpp \
//       $B/tools/worldgen/libworldgen_core.a $B/engine/render/libengine_render.a \
//       $B/engine/game/libengine_game.a $B/engine/scene/libengine_scene.a \
//       $B/engine/render/libengine_render.a $B/engine/game/libengine_game.a \
//       $B/engine/scene/libengine_scene.a $B/platform/seams/libplatform_seams.a \
//       $B/engine/anim/libengine_anim.a $B/persistence/libpersistence.a -ljpeg -o /tmp/make_world_corpus \
//     && /tmp/make_world_corpus tests/fuzz/engine_corpus
// (libworldgen_core.a is built with `cmake --build $B --target worldgen_core`.)
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WorldKit.h"
#include "Worlds.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "persistence/Persistence.h"
#include "tests/fuzz/SeedFiles.h"

using namespace worldgen;
using fuzzseeds::Bytes;

namespace {

constexpr std::size_t kMaxSeed = fuzzseeds::kMaxSeedBytes;

void eachObject(KVNode* n, const std::function<void(KVObject&)>& f) {
    if (!n) return;
    if (auto* o = dynamic_cast<KVObject*>(n)) f(*o);
    for (std::size_t i = 0; i < n->childCount(); ++i) eachObject(n->childAt(i), f);
}

// Saves node alone (its parent left out for the save) in both encodings; without textures when
// that is what makes it fit.
void writePiece(const std::string& dir, const std::string& name, KVNode* node) {
    if (!node) {
        std::fprintf(stderr, "%s: not in the world\n", name.c_str());
        return;
    }
    KVNode* parent = node->parent;
    node->parent = nullptr;
    Bytes s = testsupport::streamBytes(*node);
    Bytes f = testsupport::fileBytes(*node);
    if (s.size() >= kMaxSeed || f.size() >= kMaxSeed) {
        eachObject(node, [](KVObject& o) { o.textures.clear(); });
        s = testsupport::streamBytes(*node);
        f = testsupport::fileBytes(*node);
    }
    node->parent = parent;
    if (s.size() >= kMaxSeed || f.size() >= kMaxSeed) {
        std::fprintf(stderr, "%s: %zu / %zu bytes, too big for a seed\n", name.c_str(), s.size(), f.size());
        return;
    }
    fuzzseeds::writeSeeds(dir, name, s, f);
    std::printf("%s: %zu / %zu bytes\n", name.c_str(), s.size() + 1, f.size() + 1);
}

KVNode* holderOf(KVNode* n, const KVTransformController* c) {
    if (!n || !c) return nullptr;
    if (n->controller == c) return n;
    for (std::size_t i = 0; i < n->childCount(); ++i)
        if (KVNode* h = holderOf(n->childAt(i), c)) return h;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (!fuzzseeds::seedFolder(argc, argv, dir)) return 2;
    registerGameClasses();

    {
        GameLevel level = buildGameLevel();
        KVWorker& w = level.day->worker;
        for (const char* creature : {"Zibbet", "Zorbit"}) writePiece(dir, std::string("world_") + creature, w.findObject(KitString(creature)));
        KVRocket* rocket = dynamic_cast<KVRocket*>(w.projectile);
        writePiece(dir, "world_rocket", rocket);
        if (rocket) writePiece(dir, "world_explosion", rocket->explosionTemplate);
        writePiece(dir, "world_countdown", holderOf(&w.root, w.timerBar));
        writePiece(dir, "world_camera", w.camera);
    }

    // A small patch of terrain made by the world tool's own builder.
    {
        KVScene scene;
        WorldBuilder b(scene);
        Terrain t;
        t.half = 8.0f;
        t.cells = 3;
        t.height = [](float x, float z) { return 0.2f * x - 0.1f * z; };
        b.terrain("patch", t, [](float, float, float h, float) { return Colour(0.3f + 0.1f * h, 0.5f, 0.2f); }, nullptr,
                  4.0f, Vec(0, 1, 0), Colour(1, 1, 1), Colour(0.3f, 0.3f, 0.3f));
        writePiece(dir, "world_terrain", scene.worker.findObject(KitString("patch")));
    }
    return 0;
}
