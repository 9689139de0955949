/*
 * Builds scenes in memory and returns the bytes they save to, mostly with list lengths, depths and
 * key counts set by the caller. A typical builder hands `saveScene` a callback that fills a fresh
 * scene; `saveScene` adds the camera first, saves in the chosen encoding and lets the scene go.
 * The scene frees what its lists hold, so a builder that puts one pointer in several owning places
 * also passes a callback that undoes this after the save. `flockBorrowingASharedObject` and
 * `fullViewFaces` set up their scenes themselves, because they need several parts or a special
 * camera.
 */
#include "tests/support/HostileWorlds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/anim/KVTransformController.h"
#include "engine/game/GameClasses.h"
#include "engine/game/KVFlock.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"
#include "tools/worldgen/SceneIo.h"

namespace hostile {
namespace {

// The saved bytes of root in the encoding.
Bytes save(Encoding e, const RWCollectable& root) {
    // Stream output is collected in memory; the other encoding goes through a scratch file that is
    // read back whole.
    if (e == Encoding::Stream) {
        std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
        {
            // The inner block destroys the stream before the buffer is copied, so nothing can be
            // written after the copy is taken.
            BinaryOutStream s(&buf);
            root.saveObject(s);
        }
        const std::string out = buf.str();
        return Bytes(out.begin(), out.end());
    }
    testsupport::ScratchFolder folder("hostile");
    const std::string path = folder.file("world.tnt");
    {
        // The writer is destroyed at the end of this block, before the file is read back.
        BinaryFile f(path.c_str(), "wb");
        root.saveObject(f);
    }
    return testsupport::readWholeFile<Bytes>(path);
}

// Gives the scene's content the camera it is seen through.
void addCamera(KVScene& scene) {
    auto* camera = new KVCamera("cam");
    camera->controller = new KVTransformController;
    // A null parent hangs the node from the root. As this runs before any fill, the camera is the
    // first entry of the root's children, which `repeatedChild` relies on.
    scene.worker.addNode(camera, nullptr);
    scene.worker.setCamera(camera);
}

// A scene with a camera, whose content gets what `fill` adds; saved, then the lists that held
// pointers twice (or objects of a foreign kind) are emptied by `unshare` before it goes.
Bytes saveScene(Encoding e, const std::function<void(KVScene&)>& fill,
                const std::function<void(KVScene&)>& unshare = nullptr) {
    registerClasses();
    auto scene = std::make_unique<KVScene>();
    addCamera(*scene);
    fill(*scene);
    // The bytes are taken before `unshare` runs, since that callback removes the very references
    // the saved world is meant to contain.
    const Bytes bytes = save(e, *scene);
    if (unshare) unshare(*scene);
    return bytes;
}

// An object with a fan of `vertices` vertices (at least 3) and a face per fan triangle, of radius r.
KVObject* fanObject(const char* name, int vertices, float r) {
    auto* o = new KVObject(name);
    vertices = std::max(vertices, 3);
    auto* mesh = new KVMesh;
    mesh->allocate(vertices, false);
    // Vertex 0 is the centre and the others lie on the circle, starting one step round. With 6
    // vertices the rim points stand at 60, 120, 180, 240 and 300 degrees, so the fan stays open
    // between 300 and 60.
    for (int i = 0; i < vertices; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(vertices);
        mesh->positions[3 * i] = i == 0 ? 0.0f : r * std::cos(a);
        mesh->positions[3 * i + 1] = i == 0 ? 0.0f : r * std::sin(a);
        mesh->positions[3 * i + 2] = 0.0f;
    }
    o->mesh = mesh;
    o->vertexCount = vertices;
    o->faces = new RWOrdered;
    // n vertices give n - 2 faces, which is why callers that want a number of faces pass that
    // number plus 2.
    for (int i = 1; i + 1 < vertices; ++i) {
        auto* f = new KVFace;
        f->vertexA = 0, f->vertexB = i, f->vertexC = i + 1;
        o->faces->insert(f);
    }
    o->visibility.value = 1.0f;
    // Evaluated last, when the mesh, the vertex count and the faces are all in place.
    o->evaluateMesh(0.0f);
    return o;
}

// A controller with position keys `step` seconds apart from time 0; 32 keys at the default step
// end at 15.5 s. The x coordinate differs between any two neighbouring keys, so the position
// changes from each key to the next. Zero keys give a controller without position keys.
KVTransformController* keyedController(int keys, float step = 0.5f) {
    auto* c = new KVTransformController;
    for (int k = 0; k < keys; ++k)
        c->addPositionKey(Point(static_cast<float>(k % 7), static_cast<float>(k % 3), -static_cast<float>(k % 5)),
                          step * static_cast<float>(k));
    return c;
}

// An 8 x 8 texture that uses its name as file name too. As 37 is odd, the byte pattern repeats
// only after 256 bytes. The caller must put the texture in a list that owns it or delete it.
KVOpenGLTexture* smallTexture(const char* name) {
    auto* t = new KVOpenGLTexture;
    t->name = name;
    t->fileName = name;
    t->hasAlpha = 1;
    t->allocatePixels(8, 8);
    for (std::size_t i = 0; i < t->pixelBytes(); ++i) t->pixels[i] = static_cast<unsigned char>(i * 37);
    return t;
}

// The template "Zib" and `flocks` flocks cloning it.
void addSwarms(KVScene& scene, int flocks, int creatures, KVObject* zib) {
    // The scene takes over the template here. The flocks get no pointer to it: they refer to it by
    // the part of their own name after the star, as in "swarm0*Zib".
    scene.worker.addNode(zib, nullptr);
    for (int i = 0; i < flocks; ++i) {
        auto* flock = new KVFlock(("swarm" + std::to_string(i) + "*Zib").c_str());
        flock->boidCount = creatures;
        flock->spacing = 2.0f;
        flock->speed = 1.0f;
        flock->separationThreshold = 0.5f;
        // Two keys, at 0 and 4 seconds, so each flock has a path of its own to move along.
        flock->controller = keyedController(2, 4.0f);
        scene.worker.addNode(flock, nullptr);
    }
}

// Ordinary content: a light, `objects` animated fans with radii from 1 to 5, and one flock of 12
// with its template. One texture serves all the numbered objects; the scene's list owns it and the
// objects only list it.
void addGoodContent(KVScene& scene, int objects) {
    KVOpenGLTexture* texture = smallTexture("good.tex");
    scene.textures.insert(texture);
    scene.worker.addNode(new KVLight("sun"), nullptr);
    for (int i = 0; i < objects; ++i) {
        KVObject* o = fanObject(("obj" + std::to_string(i)).c_str(), 24, 1.0f + static_cast<float>(i % 5));
        o->textures.insert(texture);
        o->controller = keyedController(32);
        scene.worker.addNode(o, nullptr);
    }
    KVObject* zib = fanObject("Zib", 12, 0.5f);
    zib->hitFlags = KVObject::kTarget;
    addSwarms(scene, 1, 12, zib);
    scene.duration = 30.0f;
}

// A texture record as the stored form has it, with only `pixelBytes` bytes behind its size.
class TextureRecord : public RWCollectable {
public:
    TextureRecord(std::int32_t w, std::int32_t h, std::int32_t n) : w_(w), h_(h), n_(n) {}
    // Reporting the texture's class id makes the record be saved under that class, though this
    // type holds no pixels.
    ClassId classId() const override { return KVOpenGLTexture::kClassId; }
    void saveContents(VirtualOutStream& s) const override { write(s); }
    void saveContents(BinaryFile& f) const override { write(f); }

private:
    template <class Out>
    void write(Out& out) const {
        // The fields must keep this order, as the stored form has no names to tell them apart.
        // Width and height are independent of the byte count: a record of 1000, 1000 and 4 states
        // a size of 1000 x 1000 and carries the four bytes 0 to 3.
        out.writeUInt(KVOpenGLTexture::kLayoutVersion);
        KitString("big").saveContents(out);
        KitString("big.bmp").saveContents(out);
        out.writeInt(0);  // reserved
        out.writeInt(1);  // hasAlpha: the bytes are taken as they are
        out.writeInt(w_);
        out.writeInt(h_);
        out.writeFloat(0.0f);
        out.writeInt(n_);
        for (std::int32_t i = 0; i < n_; ++i) out.writeChar(static_cast<char>(i));
    }
    std::int32_t w_, h_, n_;
};

}  // namespace

// Each builder reaches this before it makes any object, either through `saveScene` or by calling
// it directly, so callers need no set-up of their own.
void registerClasses() {
    registerKitClasses();
    registerGameClasses();
}

Bytes goodWorld(Encoding e, std::size_t bytes) {
    // The size of one more object, measured, sets how many make up the size asked for.
    const auto withObjects = [e](int n) { return saveScene(e, [n](KVScene& s) { addGoodContent(s, n); }); };
    // If one object gives 10,000 bytes and a second adds 2,000, a request for 50,000 yields 1 +
    // 40,000 / 2,000 = 21 objects. The division rounds down and longer names add a little, so the
    // size is approximate.
    const std::size_t one = withObjects(1).size();
    const std::size_t each = std::max<std::size_t>(withObjects(2).size() - one, 1);
    // The comparison keeps the unsigned subtraction from wrapping; a request no larger than the
    // one-object world gets that world.
    const std::size_t n = bytes > one ? 1 + (bytes - one) / each : 1;
    return withObjects(static_cast<int>(n));
}

// Each node hangs from the root and also from the node after it. With 3 nodes the root lists n0,
// n1 and n2, n1 holds n0, and n2 holds n1. As the earlier node is already written when the next
// one refers to it, saving does not nest, while following the children from the last node passes
// through the whole chain.
Bytes referenceChain(Encoding e, std::size_t nodes) {
    std::vector<KVNode*> chain;
    return saveScene(
        e,
        [&](KVScene& s) {
            for (std::size_t i = 0; i < nodes; ++i) {
                auto* n = new KVNode(("n" + std::to_string(i)).c_str());
                if (!chain.empty()) n->children.insert(chain.back());  // saved as a reference
                chain.push_back(n);
                s.worker.root.children.insert(n);
            }
        },
        [&](KVScene&) {
            for (KVNode* n : chain) n->children.clear();  // the root owns each once
        });
}

Bytes deepTree(Encoding e, std::size_t levels) {
    return saveScene(e, [levels](KVScene& s) {
        // The root is level 1 and the camera hangs from it; the chain below takes the other levels.
        KVNode* above = &s.worker.root;
        // With 4 levels this adds deep2, deep3 and deep4, each below the one before. Odd levels
        // are objects with a mesh, even ones plain nodes. Fewer than 2 levels add nothing.
        for (std::size_t level = 2; level <= levels; ++level) {
            KVNode* n = level % 2 ? static_cast<KVNode*>(fanObject(("deep" + std::to_string(level)).c_str(), 3, 1.0f))
                                  : new KVNode(("deep" + std::to_string(level)).c_str());
            n->controller = keyedController(2);
            s.worker.addNode(n, above);
            above = n;
        }
    });
}

Bytes damagedChildList(Encoding e, std::size_t bytes) {
    // A plain record takes 5 bytes in the stream (2 in the file): both get as many.
    return saveScene(e, [&](KVScene& s) {
        // The records are plain collectables, not nodes, in a list of children. A size of 50 gives
        // 10 of them, and less than 5 gives none.
        for (std::size_t i = 0; i < bytes / 5; ++i) s.worker.root.children.insert(new RWCollectable);
    });
}

Bytes repeatedChild(Encoding e, std::size_t references) {
    // Set by the fill callback and used again by the second one, so both must capture it by
    // reference.
    KVNode* child = nullptr;
    return saveScene(
        e,
        [&](KVScene& s) {
            child = new KVNode("child");
            // The loop runs once more than `references`: the first entry is saved in full, the
            // others as references to it. With 3 references the child stands in the list 4 times.
            for (std::size_t i = 0; i <= references; ++i) s.worker.root.children.insert(child);
        },
        [&](KVScene& s) {
            RWOrdered& list = s.worker.root.children;
            while (list.entries() > 1) list.removeLast();  // the camera stays; the child goes once
            // No list holds the child any longer, so it has to be deleted by hand.
            delete child;
        });
}

// Fills the scene's texture list with plain collectables, which are not textures.
Bytes foreignTextures(Encoding e, std::size_t count) {
    return saveScene(e, [count](KVScene& s) {
        for (std::size_t i = 0; i < count; ++i) s.textures.insert(new RWCollectable);
    });
}

Bytes textureAmongChildren(Encoding e) {
    KVOpenGLTexture* texture = nullptr;
    return saveScene(
        e,
        [&](KVScene& s) {
            texture = smallTexture("stray.tex");
            KVObject* holder = fanObject("holder", 3, 1.0f);
            // The holder must come before the stray entry in the root's list. The other way round,
            // the texture would be saved in full among the children and the object would get the
            // reference.
            holder->textures.insert(texture);  // saved here, inside the object
            s.worker.addNode(holder, nullptr);
            s.worker.root.children.insert(texture);  // saved as a reference
        },
        [&](KVScene& s) {
            // The root would otherwise free the texture along with its children. It was never put
            // in the scene's own texture list, so the delete that follows is its only one.
            s.worker.root.children.removeReference(texture);
            delete texture;  // the object only lists it
        });
}

// Two scenes and a shared object are saved together as parts. In the first scene a flock clones
// "holder" by name, and below that holder hangs a second flock whose template is the shared
// object, which it does not own.
Bytes flockBorrowingASharedObject() {
    registerClasses();
    KVScene first, second;
    addCamera(first);
    addCamera(second);
    auto shared = std::make_unique<KVObject>("shared");
    auto* cloner = new KVFlock("cloner*holder");
    cloner->boidCount = 2;
    cloner->spacing = 2.0f;
    first.worker.addNode(cloner, nullptr);  // started first
    KVObject* holder = fanObject("holder", 3, 1.0f);
    first.worker.addNode(holder, nullptr);
    auto* borrower = new KVFlock("borrower");
    borrower->boidTemplate = shared.get();
    borrower->ownsTemplate = 0;
    // Hung below the holder, not the root, so that the borrower belongs to what the first flock
    // clones.
    first.worker.addNode(borrower, holder);
    second.worker.addNode(fanObject("other", 3, 1.0f), nullptr);
    // worldgen's scratch files go to a folder of this process.
    testsupport::ScratchFolder folder("hostile-parts");
    worldgen::setScratchDirectory(folder.prefix());
    std::string error;
    const Bytes bytes = worldgen::multiPartBytes({&first, &second}, {shared.get()}, error);
    // Points worldgen away from this function's scratch folder and at the system's temporary
    // folder, whatever was set before the call.
    worldgen::setScratchDirectory(std::filesystem::temp_directory_path().string());
    // Locals are destroyed in reverse order, so `shared` goes before `first`. Without this line
    // the borrower would still point at a destroyed object when its scene is torn down.
    borrower->boidTemplate = nullptr;
    return bytes;
}

// With 4 keys the times 0, 1, 2, 3 become 4, 3, 2, 1, while each key keeps its position.
Bytes reversedKeys(Encoding e, std::size_t keys) {
    return saveScene(e, [keys](KVScene& s) {
        KVTransformController* c = keyedController(static_cast<int>(keys), 1.0f);
        // The key list is kept in time order as keys arrive; the times turned round afterwards are
        // saved in list order, so the file holds them in decreasing order.
        for (std::size_t i = 0; i < c->position.keyCount(); ++i)
            c->position.keyAt(i)->time = static_cast<float>(keys - i);
        auto* n = new KVNode("keyed");
        n->controller = c;
        s.worker.addNode(n, nullptr);
    });
}

Bytes oversizedTextures(Encoding e, std::size_t count, std::int32_t width, std::int32_t height,
                        std::int32_t pixelBytes) {
    return saveScene(e, [&](KVScene& s) {
        // `pixelBytes` is both the byte count written and the number of bytes that follow it, so
        // these two agree; only width and height can disagree with them.
        for (std::size_t i = 0; i < count; ++i) s.textures.insert(new TextureRecord(width, height, pixelBytes));
    });
}

Bytes flocksTakingTurns(Encoding e, int creatures) {
    return saveScene(e, [&](KVScene& s) {
        addSwarms(s, 2, creatures, fanObject("Zib", 6, 0.5f));
        // Adding a flock to the worker also enters it in `flocks`, in the order added, so index 0
        // is swarm0 and index 1 is swarm1.
        auto* resting = static_cast<KVFlock*>(s.worker.flocks(0));
        auto* played = static_cast<KVFlock*>(s.worker.flocks(1));
        resting->gameFlag = 0;
        played->timeLimit = 0.5f;
    });
}

Bytes flocks(Encoding e, int flockCount, int creatures, int templateKeys, std::uint32_t hitFlags) {
    return saveScene(e, [&](KVScene& s) {
        KVObject* zib = fanObject("Zib", 6, 0.5f);
        zib->hitFlags = hitFlags;
        // Keys a hundredth of a second apart: 500 of them end at 4.99 s. With none, the template
        // has no controller at all.
        if (templateKeys > 0) zib->controller = keyedController(templateKeys, 0.01f);
        addSwarms(s, flockCount, creatures, zib);
    });
}

}  // namespace hostile

// ---- worlds whose frames would multiply their lists ----------------------------------------------
namespace hostile {
namespace {

// An animated texture of `frames` frames of 1 x 1 pixels, starting `step` seconds apart, the last
// one shown for a 25th of a second.
KVOpenGLAnimatedTexture* animatedTexture(const char* name, int frames, float step = 0.04f) {
    auto* t = new KVOpenGLAnimatedTexture;
    t->name = name;
    t->frameDuration = 0.04f;
    for (int i = 0; i < frames; ++i) {
        auto* f = new KVOpenGLTexture;
        f->allocatePixels(1, 1);
        // Only the start times follow `step`; the frame duration stays at 0.04. A step of 0 makes
        // all frames start together.
        f->sortKey = step * static_cast<float>(i);
        t->frames.insert(f);
    }
    return t;
}

// Turns o's own frame into the first of an animation of `frames` frames, a hundredth of a second
// apart (each a copy, moved a little); with blend, o blends them into a frame of its own.
void animateMesh(KVObject* o, int frames, bool blend) {
    auto* anim = new KVAnimatedMesh;
    KVMesh* first = o->mesh;
    // The object's own mesh becomes frame 0, so from here on the animation's list holds it.
    anim->frames.insert(first);
    for (int i = 1; i < frames; ++i) {
        auto* m = new KVMesh(*first);
        m->time = 0.01f * static_cast<float>(i);
        // Shifts the x of vertex 0, the centre of a fan, by up to 0.099; the pattern starts again
        // every 100 frames.
        m->positions[0] = 0.001f * static_cast<float>(i % 100);
        anim->frames.insert(m);
    }
    o->animations.insert(anim);
    o->animation = anim;
    o->blendFrames = blend ? 1 : 0;
    // Blending writes into the object's mesh, so it needs a separate copy or frame 0 would be
    // overwritten. Without blending the object points straight at the frame in the list.
    o->mesh = blend ? new KVMesh(*first) : first;
    o->evaluateMesh(0.0f);
}

}  // namespace

Bytes copiedTemplates(Encoding e, int flockCount, int templateKeys) {
    return saveScene(e, [&](KVScene& s) {
        KVObject* zib = fanObject("Zib", 6, 0.5f);
        // The keys are on visibility, not position, and alternate between 1 and 0.5. The world
        // stores them once, but each flock copies the template: 50 flocks and 1,000 keys come to
        // 50,000 keys.
        for (int k = 0; k < templateKeys; ++k) zib->visibility.addKey(k % 2 ? 0.5f : 1.0f, 0.01f * static_cast<float>(k));
        addSwarms(s, flockCount, 4, zib);
        for (RWCollectable* f : s.worker.flocks) static_cast<KVFlock*>(f)->gameFlag = 0;
    });
}

Bytes alternatingTextures(Encoding e, int faces, int framesPerTexture, bool animated, float frameStep) {
    return saveScene(e, [&](KVScene& s) {
        KVOpenGLAnimatedTexture* a = animatedTexture("a", framesPerTexture, frameStep);
        KVOpenGLAnimatedTexture* b = animatedTexture("b", framesPerTexture, frameStep);
        s.textures.insert(a);
        s.textures.insert(b);
        KVObject* o = fanObject("stripes", faces + 2, 2.0f);
        o->textures.insert(a);
        o->textures.insert(b);
        // The index picks from the object's own list, 0 for a and 1 for b, so no two neighbouring
        // faces use the same texture.
        for (std::size_t i = 0; i < o->faceCount(); ++i) o->faceAt(i)->textureIndex = static_cast<std::int32_t>(i % 2);
        if (animated) animateMesh(o, 2, false);
        s.worker.addNode(o, nullptr);
        s.duration = 30.0f;
    });
}

Bytes sharedAnimatedTexture(Encoding e, int objects, int frames) {
    return saveScene(e, [&](KVScene& s) {
        // One texture in the scene's list, used by all the objects; its frames are therefore saved
        // only once, however many objects there are.
        KVOpenGLAnimatedTexture* t = animatedTexture("shared", frames);
        s.textures.insert(t);
        for (int i = 0; i < objects; ++i) {
            KVObject* o = fanObject("", 3, 1.0f);
            o->textures.insert(t);
            s.worker.addNode(o, nullptr);
        }
        s.duration = 30.0f;
    });
}

Bytes longMeshAnimation(Encoding e, int frames, int creatures) {
    return saveScene(e, [&](KVScene& s) {
        KVObject* zib = fanObject("Zib", 3, 0.5f);
        zib->hitFlags = KVObject::kTarget;
        // Blended, so the template has a mesh of its own besides the `frames` meshes of the
        // animation.
        animateMesh(zib, frames, true);
        addSwarms(s, 1, creatures, zib);
        static_cast<KVFlock*>(s.worker.flocks(0))->ownsTemplate = 1;  // the object itself: no copy
    });
}

Bytes projectilesInTarget(Encoding e, int projectiles, int targetFaces) {
    return saveScene(e, [&](KVScene& s) {
        KVObject* target = fanObject("target", targetFaces + 2, 100.0f);
        target->hitFlags = KVObject::kTarget;
        s.worker.addNode(target, nullptr);
        for (int i = 0; i < projectiles; ++i) {
            KVObject* p = fanObject("shot", 3, 0.5f);
            p->hitFlags = KVObject::kProjectile;
            p->controller = new KVTransformController;
            // The target is a fan of radius 100 in the plane z = 0. The shots stand 1 in front of
            // it, each 0.01 further along x: shot 500 is at x = 5, and the first 10,000 stay below
            // x = 100.
            p->controller->position.value = Point(0.01f * static_cast<float>(i), 0.0f, 1.0f);
            s.worker.addNode(p, nullptr);
        }
    });
}

Bytes flocksByName(Encoding e, int flockCount, int ownsTemplate) {
    return saveScene(e, [&](KVScene& s) {
        // All objects are added before the first flock. Flock i names object i, as in "f2*o2", so
        // no two flocks share a template.
        for (int i = 0; i < flockCount; ++i) s.worker.addNode(fanObject(("o" + std::to_string(i)).c_str(), 3, 0.5f), nullptr);
        for (int i = 0; i < flockCount; ++i) {
            auto* flock = new KVFlock(("f" + std::to_string(i) + "*o" + std::to_string(i)).c_str());
            flock->boidCount = 1;
            flock->gameFlag = 0;
            flock->ownsTemplate = ownsTemplate;
            s.worker.addNode(flock, nullptr);
        }
    });
}

// Stacks quads that each cover the camera's view. They reach 20 units from the axis, while a 60
// degree view reaches only 2 x tan 30, about 1.15, at the distance of the nearest quad. The camera
// faces them from the start, turns round to them, or moves up to them, as `approach` says.
Bytes fullViewFaces(Encoding e, int faces, FillSpread spread, bool blended, FillApproach approach) {
    registerClasses();
    auto scene = std::make_unique<KVScene>();
    auto* camera = new KVCamera("cam");
    camera->fieldOfView = 60.0f;
    camera->nearDistance = 1.0f;
    camera->farDistance = 1000.0f;
    auto* c = new KVTransformController;
    c->position.value = Point(0.0f, 0.0f, 0.0f);
    // The camera looks down its -z axis; the quads stand before it, or behind it for one that turns.
    const float side = approach == FillApproach::TurningOnto ? 1.0f : -1.0f;
    if (approach == FillApproach::TurningOnto) {
        // Half a turn about the y axis in 4 seconds, from looking away from the quads to facing
        // them.
        c->addRotationKey(KVQuat(), 0.0f);
        c->addRotationKey(KVQuat(Point(0.0f, 1.0f, 0.0f), 180.0f), 4.0f);
    } else if (approach == FillApproach::MovingOnto) {
        // At the start the nearest quad, at z = -2, is 1002 away and so beyond the far distance of
        // 1000. After 8 seconds the camera stands where it does in the case without movement.
        c->addPositionKey(Point(0.0f, 0.0f, 1000.0f), 0.0f);
        c->addPositionKey(Point(0.0f, 0.0f, 0.0f), 8.0f);
    }
    camera->controller = c;
    scene->worker.addNode(camera, nullptr);
    scene->worker.setCamera(camera);

    // Two faces make a quad: 7 faces give 3 quads, and 0 or 1 still give one.
    const int quads = std::max(faces / 2, 1);
    // An object of `count` quads from quad `first` on, each facing the camera.
    const auto quadObject = [side, blended](const char* name, int first, int count) {
        auto* o = new KVObject(name);
        auto* mesh = new KVMesh;
        mesh->allocate(4 * count, false);
        for (int q = 0; q < count; ++q) {
            // Depth follows the quad's number across all objects, so both spreads put the quads at
            // the same places: quad 0 at distance 2, quad 5 at 2.05. Distinct depths keep them
            // from lying in one plane.
            const float z = side * (2.0f + 0.01f * static_cast<float>(first + q));
            const float corners[4][2] = {{-20.0f, -20.0f}, {20.0f, -20.0f}, {20.0f, 20.0f}, {-20.0f, 20.0f}};
            for (int k = 0; k < 4; ++k) {
                // Seen from the camera the corners run counter-clockwise: the fronts face it.
                const float x = side < 0.0f ? corners[k][0] : -corners[k][0];
                // Each quad has 4 vertices of its own with 3 floats each: corner 1 of quad 2 is
                // vertex 9, at floats 27 to 29.
                mesh->positions[3 * (4 * q + k)] = x;
                mesh->positions[3 * (4 * q + k) + 1] = corners[k][1];
                mesh->positions[3 * (4 * q + k) + 2] = z;
            }
        }
        o->mesh = mesh;
        o->vertexCount = 4 * count;
        o->faces = new RWOrdered;
        for (int q = 0; q < count; ++q) {
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the order of
            // the corners, so they face the same way.
            const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : triangles) {
                auto* f = new KVFace;
                f->vertexA = 4 * q + t[0], f->vertexB = 4 * q + t[1], f->vertexC = 4 * q + t[2];
                o->faces->insert(f);
            }
        }
        o->drawKind = blended ? 1 : KVObject::kOpaque;
        o->visibility.value = 1.0f;
        o->evaluateMesh(0.0f);
        return o;
    };
    if (spread == FillSpread::OneObject) {
        scene->worker.addNode(quadObject("wall", 0, quads), nullptr);
    } else {
        // The same quads as in the single object, but one object for each, numbered by q.
        for (int q = 0; q < quads; ++q)
            scene->worker.addNode(quadObject(("wall" + std::to_string(q)).c_str(), q, 1), nullptr);
    }
    scene->duration = 20.0f;
    return save(e, *scene);
}

Bytes staticTexturedFaces(Encoding e, int objects, int facesEach, int textures) {
    return saveScene(e, [&](KVScene& s) {
        // At least one texture is made, because the modulo below would otherwise divide by zero.
        // The textures are separate objects although they carry the same name.
        for (int k = 0; k < std::max(textures, 1); ++k) s.textures.insert(smallTexture("faces.tex"));
        for (int i = 0; i < objects; ++i) {
            KVObject* o = fanObject("", facesEach + 2, 1.0f + static_cast<float>(i % 7));
            // Objects take the textures in turn: with 3 textures, object 4 gets number 1.
            o->textures.insert(s.textures(static_cast<std::size_t>(i) % s.textures.entries()));
            s.worker.addNode(o, nullptr);
        }
    });
}

}  // namespace hostile
