// Writes the engine fuzz target's seed corpus: small valid engine objects in both encodings, each
// file starting with the byte that chooses the encoding (0 stream, 1 file).
// Build it against a native build's static libraries (the flock and the rockets reach the
// renderer, so engine_render and its seams take part), e.g. with B=build/native:
//   g++ -std=c++17 -g -fsanitize=address,undefined -I. tests/fuzz/make_engine_corpus.cpp \
//       $B/engine/render/libengine_render.a $B/engine/game/libengine_game.a \
//       $B/engine/scene/libengine_scene.a $B/engine/render/libengine_render.a \
//       $B/engine/game/libengine_game.a $B/engine/scene/libengine_scene.a \
//       $B/platform/seams/libplatform_seams.a $B/engine/anim/libengine_anim.a \
//       $B/persistence/libpersistence.a -ljpeg -o /tmp/make_engine_corpus \
//     && /tmp/make_engine_corpus tests/fuzz/engine_corpus
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/game/GameClasses.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

void writeBoth(const std::string& dir, const std::string& name, const RWCollectable& obj) {
    fuzzseeds::writeSeeds(dir, name, testsupport::streamBytes(obj), testsupport::fileBytes(obj));
}

void addKeys(KVTransformController& c) {
    c.addPositionKey(Point(0, 0, 0), 0);
    c.addPositionKey(Point(1, 2, 3), 1);
    c.addRotationKey(KVQuat(), 0);
    c.addRotationKey(KVQuat(Point(0, 1, 0), 90), 2);
    c.addScaleKey(Point(1, 1, 1), 0);
    c.addScaleKey(Point(2, 2, 2), 1.5f);
}

KVMesh* triangle() {
    KVMesh* m = new KVMesh;
    m->allocate(3, true);
    m->positions[3] = 1;
    m->positions[7] = 1;
    m->colours[0] = 200;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (!fuzzseeds::seedFolder(argc, argv, dir)) return 2;
    registerGameClasses();

    // A node with an animated controller and two children.
    {
        KVNode root("root");
        root.controller = new KVTransformController;
        addKeys(*root.controller);
        root.addChild(new KVNode("left"));
        root.addChild(new KVNode("right", nullptr, 5.0f));
        writeBoth(dir, "node", root);
    }

    // A renderable object: one frame, two faces, normals, texture coordinates, a material, a
    // 2 x 2 texture and a visibility track.
    {
        KVOpenGLTexture texture;
        texture.name = "t";
        texture.allocatePixels(2, 2);
        texture.hasAlpha = 1;
        KVObject object("obj");
        object.mesh = triangle();
        object.vertexCount = 3;
        object.faces = new RWOrdered;
        for (int i = 0; i < 2; ++i) {
            KVFace* f = new KVFace;
            f->vertexA = 0, f->vertexB = 1, f->vertexC = 2;
            f->normalA = 0, f->texCoordA = 0, f->texCoordB = 1;
            object.faces->insert(f);
        }
        object.normalCount = 1;
        object.normals = new float[3]{0, 0, 1};
        object.texCoordCount = 2;
        object.texCoords = new float[4]{0, 0, 1, 1};
        object.material = new KVMaterial;
        object.textures.insert(&texture);
        object.visibility.addKey(1, 0);
        object.visibility.addKey(0, 2);
        object.evaluateMesh(0);
        writeBoth(dir, "object", object);
        object.textures.clear();
    }

    // A camera with a flying controller, a light with a colour track, a fog.
    {
        KVCamera camera("cam");
        camera.controller = new KVFlightController;
        writeBoth(dir, "camera", camera);

        KVLight light("lamp", nullptr, KVLight::kSpot);
        light.colour.addKey(Point(1, 0, 0), 0);
        light.colour.addKey(Point(0, 0, 1), 1);
        writeBoth(dir, "light", light);

        KVFog fog("mist");
        fog.mode = 1;
        writeBoth(dir, "fog", fog);
    }

    // A flight controller playing back its keys.
    {
        KVFlightController flight;
        flight.mode = KVFlightController::Playback;
        addKeys(flight);
        writeBoth(dir, "flight", flight);
    }

    // A scene with its content: objects of the three draw kinds, a camera, a light, a flock that
    // takes its creatures from an object by name, a rocket template, a background outside the
    // tree, a texture and a fog. Written as the content alone and as the whole scene.
    {
        KVScene scene;
        KVWorker& w = scene.worker;
        KVOpenGLTexture* texture = new KVOpenGLTexture;
        texture->name = "sky";
        texture->fileName = "sky.bmp";
        texture->allocatePixels(2, 2);
        scene.textures.insert(texture);
        const std::int32_t kinds[] = {0, 8, 3};
        for (std::int32_t kind : kinds) {
            KVObject* o = new KVObject(kind == 0 ? "zibbet" : "thing");
            o->mesh = triangle();
            o->vertexCount = 3;
            o->drawKind = kind;
            o->hitFlags = kind == 0 ? KVObject::kTarget : 0;
            o->textures.insert(texture);
            o->evaluateMesh(0);
            w.addNode(o, nullptr);
        }
        KVCamera* cam = new KVCamera("cam");
        cam->controller = new KVFlightController;
        w.addNode(cam, nullptr);
        w.setCamera(cam);
        w.setPlayerController(static_cast<KVFlightController*>(cam->controller));
        w.addNode(new KVLight("lamp"), nullptr);
        KVFlock* flock = new KVFlock("swarm*zibbet");
        flock->boidCount = 3;
        flock->spacing = 2.0f;
        flock->speed = 1.0f;
        w.addNode(flock, nullptr);
        KVRocket* rocket = new KVRocket("Bouncer", nullptr, 20.0f, 2.0f);
        rocket->hitFlags = KVObject::kProjectile;
        w.templates.insert(rocket);
        w.projectile = rocket;
        w.background = new KVObject("back");
        KVFog* fog = new KVFog("mist");
        scene.fogs.insert(fog);
        scene.duration = 20.0f;
        writeBoth(dir, "worker", w);
        writeBoth(dir, "scene", scene);
    }
    return 0;
}
