// libFuzzer target for the engine classes: restores arbitrary bytes as a scene file (binary-file
// encoding) or as an in-memory stream (virtual-stream encoding). The first byte chooses the
// encoding and how a scene is played (EngineInput.h).
// The bytes are read twice: as a new object, and into an object of the class the first record
// names (as a loader reads into its own scene object). Only what a restore gave whole is used, as
// the programs use a world only when it loaded. A scene is read and played the programs' way, by a
// scene director (WorldPlay.h) drawing into the checking GL recorder; other objects are used the
// way a scene uses them (node reset, update and cull, a clone of it updated too; controller update,
// track and mesh evaluation; a scene content played through its own operations; the elements of a
// restored list likewise).
//
// Freeing: the engine classes own what they claim during a restore, and a restore's objects that
// nobody claimed are what a loader frees after it. The restored-objects sink does exactly that
// before the read table goes (the table then frees what the restore gave up), so a leak, a double
// free or a use of freed memory is the engine's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/anim/AnimClasses.h"
#include "engine/anim/KVTracks.h"
#include "engine/anim/KVTransformController.h"
#include "engine/game/GameClasses.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneClasses.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"
#include "tests/fuzz/EngineInput.h"
#include "tests/fuzz/OwnershipCheck.h"

namespace {

const float kTimes[] = {0.0f, 0.4f, 1.3f, 7.5f, -2.0f};

// Frees the objects of the ending restore that no owner claimed (the unclaimed roots; what they
// own goes with them), except the one *kept points at (when kept is given).
void freeUnclaimed(const std::vector<RWCollectable*>&, void* kept) {
    const RWCollectable* keep = kept ? *static_cast<RWCollectable**>(kept) : nullptr;
    ReadTableGuard table;  // the restore's own table, still in place
    std::vector<RWCollectable*> objects = table.unclaimedObjects();
    objects.erase(std::remove(objects.begin(), objects.end(), keep), objects.end());
    for (RWCollectable* p : objects)
        if (auto* c = dynamic_cast<KitCollection*>(p)) c->clear();
    for (RWCollectable* p : objects) delete p;
}

bool setUp() {
    registerKitClasses();
    registerAnimClasses();
    registerSceneClasses();
    registerGameClasses();
    return true;
}

void exerciseNode(KVNode* node) {
    const Matrix identity;
    CullView view;
    view.direction = Point(0.0f, 0.0f, -1.0f);
    view.cosFov = 0.8f;
    view.cosFovSquared = 0.64f;
    view.sinFov = 0.6f;
    view.farDistance = 1000.0f;
    for (float t : kTimes) {
        node->update(t, identity);
        node->cull(t, view);
    }
}

// Plays a restored scene content the way a scene start and a few frames of the game do; a start or
// frame that asks for more than the start bounds allow ends the play (the programs refuse the
// world there).
void play(KVWorker& w) {
    try {
        w.rewind();
        w.startFlocks(0.0f);
        w.selectFlock(0);
        w.restartFlock(0.2f);
        w.selectProjectile("Bouncer");
        w.fire(0.3f);
        w.steerPlayer(Point(0.1f, 0.2f, 0.3f), 1.0f, 0.3f);
        for (float t : kTimes) {
            w.update(t);
            w.collide(t);
        }
        w.findObject("zibbet");
        w.setTimerBar(5.0f, 1.0f);
        w.restartTimerBar(2.0f);
        w.mergeAlphaTested(0);
        w.update(8.0f);
        w.resetAll(0.0f);
    } catch (const Refusal&) {
    }
}

// Uses a restored object the way a frame would; the elements of a restored list too.
void exercise(RWCollectable* p, bool elements = true) {
    if (!p) return;
    if (auto* w = dynamic_cast<KVWorker*>(p)) {
        play(*w);
        return;
    }
    if (auto* scene = dynamic_cast<KVScene*>(p)) {
        // Played as a loaded world by the world player.
        scene->selectFog(0);
        scene->selectFog(-1);
        scene->textureFrameCount();
        scene->rewind();
        return;
    }
    const Matrix identity;
    if (auto* node = dynamic_cast<KVNode*>(p)) {
        node->reset(0.0f);
        exerciseNode(node);
        // Templates are cloned while a scene plays.
        KVNode* clone = node->clone();
        exerciseNode(clone);
        delete clone;
        return;
    }
    if (auto* list = dynamic_cast<KitSequence*>(p)) {
        if (!elements) return;
        for (std::size_t i = 0; i < list->entries() && i < 16; ++i) exercise((*list)(i), false);
        return;
    }
    if (auto* c = dynamic_cast<KVTransformController*>(p)) {
        for (float t : kTimes) c->update(t, identity);
        return;
    }
    if (auto* track = dynamic_cast<KVAnimatedPoint*>(p)) {
        Point out;
        for (float t : kTimes) {
            track->evaluate(out, t, 0);
            track->update(t, 1);
        }
        return;
    }
    if (auto* track = dynamic_cast<KVAnimatedQuat*>(p)) {
        KVQuat out;
        for (float t : kTimes) {
            track->evaluate(out, t, 0);
            track->update(t, 1);
        }
        return;
    }
    if (auto* track = dynamic_cast<KVAnimatedFloat*>(p)) {
        for (float t : kTimes) {
            track->evaluate(t, 0);
            track->evaluate(t, 1);
        }
        return;
    }
    if (auto* mesh = dynamic_cast<KVAnimatedMesh*>(p)) {
        KVMesh target;
        target.allocate(3, true);
        for (float t : kTimes) {
            mesh->evaluate(t, nullptr);
            mesh->evaluate(t, &target);
        }
        return;
    }
    if (auto* texture = dynamic_cast<KVOpenGLTexture*>(p)) {
        for (float t : kTimes) texture->glNameAt(t);
    }
}

// The class id of the outermost record, when it names one by id.
bool outerClassId(const std::uint8_t* data, std::size_t size, bool file, ClassId& id) {
    const std::size_t at = file ? 4 : 1;  // after the file magic / the stream's new-object tag
    if (size < at + 2 || (!file && data[0] != ':')) return false;
    id = static_cast<ClassId>(data[at] | (data[at + 1] << 8));
    return true;
}

// One outermost restore from the bytes, into target when given. The result is used only when the
// restore gave it whole: no exception, the input still good, and nothing the restore made left
// without an owner but the result itself. It is used as a loaded world is: after the table has
// gone, and with it every other unclaimed object and every object the restore gave up.
template <class In>
void restoreFrom(In& in, bool good(In&), RWCollectable* target) {
    RWCollectable* result = nullptr;
    bool whole = false;
    setRestoredObjectsSink(freeUnclaimed, &result);
    {
        ReadTableGuard table;
        try {
            result = restoreObject(in, target);
            whole = result && good(in);
        } catch (const RWxmsg&) {
        }
        for (RWCollectable* o : table.unclaimedObjects()) whole = whole && o == result;
        if (!whole) result = nullptr;
    }
    setRestoredObjectsSink(nullptr, nullptr);
    if (!whole) return;
    checkOwnership(*result, dynamic_cast<KVScene*>(result) || dynamic_cast<KVWorker*>(result));
    exercise(result);
    if (result != target) delete result;
}

bool streamGood(BinaryInStream& s) { return s.good(); }
bool fileGood(BinaryFile& f) { return !f.atEnd() && !f.hasError(); }

void restoreOnce(const std::uint8_t* data, std::size_t size, bool file, RWCollectable* target) {
    if (file) {
        std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (fp) {
            BinaryFile f(fp, "fuzz", "rb");
            restoreFrom<BinaryFile>(f, fileGood, target);
        }
    } else {
        MemoryStreamBuffer buf(data, size);
        BinaryInStream s(&buf);
        restoreFrom<BinaryInStream>(s, streamGood, target);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = setUp();
    (void)ready;
    if (size < 2) return 0;
    const EngineInput input = EngineInput::decode(data[0]);
    const bool file = input.file;
    ++data;
    --size;

    restoreOnce(data, size, file, nullptr);

    ClassId id = 0;
    if (outerClassId(data, size, file, id)) {
        if (id == KVScene::kClassId) {
            playWorld(data, size, file, input.play);
        } else if (RWCollectable* target = createObject(id)) {
            restoreOnce(data, size, file, target);
            delete target;
        }
    }
    return 0;
}
