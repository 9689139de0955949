#include "engine/scene/KVScene.h"

#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "engine/scene/KVFog.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneTree.h"
#include "kit/KitErrors.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"
#include "persistence/RestoreOwnership.h"

using scenetree::collectNodes;
using scenetree::HeldTemplates;

namespace {

// The duration changes only when its read succeeds.
void readDuration(VirtualInStream& s, float& target) {
    float v = 0.0f;
    s.readFloat(v);
    if (!s.fail() && !s.bad()) target = v;
}
void readDuration(BinaryFile& f, float& target) {
    float v = 0.0f;
    if (f.readFloat(v)) target = v;
}

}  // namespace

KVScene::KVScene() = default;

// The lists' elements and extraObject are copied, so that two scenes never free one object twice.
KVScene::KVScene(const KVScene& o)
    : RWCollectable(o),
      ambient(o.ambient),
      fogIndex(o.fogIndex),
      fogColour(o.fogColour),
      fogStart(o.fogStart),
      fogEnd(o.fogEnd),
      fogMode(o.fogMode),
      worker(o.worker),
      duration(o.duration),
      partCount(o.partCount),
      selectedPart(o.selectedPart) {
    for (std::size_t i = 0; i < o.textures.entries(); ++i)
        textures.insert(o.textures(i) ? o.textures(i)->copy() : nullptr);
    for (std::size_t i = 0; i < o.fogs.entries(); ++i) fogs.insert(o.fogs(i) ? o.fogs(i)->copy() : nullptr);
    extraObject = o.extraObject ? static_cast<KVObject*>(o.extraObject->copy()) : nullptr;
}

KVScene::~KVScene() {
    clear();
    delete extraObject;
    extraObject = nullptr;
}

PERSISTENT_CLASS_DEFS(KVScene)

void KVScene::clear() {
    worker.clear();
    textures.clearAndDestroy();
    fogs.clearAndDestroy();
    fogIndex = -1;
    duration = 0.0f;
    partCount = 1;
}

void KVScene::rewind() {
    textures.resize(textures.entries());
    for (std::size_t i = 0; i < textures.entries(); ++i)
        if (auto* t = dynamic_cast<KVOpenGLTexture*>(textures(i))) t->rewind();
    fogs.resize(fogs.entries());
    worker.rewind();
    if (extraObject) extraObject->rewind();
}

void KVScene::selectFog(int index) {
    if (index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= fogs.entries())) return;
    fogIndex = index;
    if (index == -1) return;
    if (const KVFog* fog = dynamic_cast<const KVFog*>(fogs(static_cast<std::size_t>(index)))) {
        fogColour = fog->colour;
        fogStart = fog->start;
        fogEnd = fog->end;
        fogMode = fog->mode;
    }
}

int KVScene::textureFrameCount() const {
    int n = 0;
    for (std::size_t i = 0; i < textures.entries(); ++i)
        if (auto* t = dynamic_cast<const KVOpenGLTexture*>(textures(i))) n += t->frameCount();
    return n;
}

std::vector<KVOpenGLTexture*> KVScene::textureFrames() const {
    std::vector<KVOpenGLTexture*> frames;
    for (std::size_t i = 0; i < textures.entries(); ++i) {
        auto* texture = dynamic_cast<KVOpenGLTexture*>(textures(i));
        if (!texture) continue;
        const std::int32_t count = texture->frameCount();
        for (std::int32_t f = 0; f < count; ++f) frames.push_back(texture->frame(f));
    }
    return frames;
}

// ---- stored form -----------------------------------------------------------------------------

std::uint32_t KVScene::storedSize() const {
    SizeScope scope(this);
    return 4 + RWCollectable::storedSize() + 4 + worker.recordSize() + textures.recordSize() + fogs.recordSize() + 12 +
           recordSizeOf(extraObject) + 4;
}

template <class Out>
void KVScene::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    contentsio::writeI32(out, 1);
    saveBody(out);
}

template <class Out>
void KVScene::saveBody(Out& out) const {
    worker.saveObject(out);
    textures.saveObject(out);
    fogs.saveObject(out);
    ambient.savePoint(out);
    savePointer(out, extraObject);
    contentsio::writeF32(out, duration);
}

template <class In>
void KVScene::restoreFrom(In& in) {
    // A scene is the root of a world: a scene record nested in another record is refused (its part
    // offsets would move the file under the enclosing record).
    refuseNestedRoot();
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::upTo(kLayoutVersion))) return;
    // The stored world replaces the one held (its textures and fogs too; the selected part stays).
    clear();
    RWCollectable::restoreContents(in);
    if (version == 103) {
        const std::int32_t count = contentsio::readI32(in);
        if (!contentsio::ok(in)) return;
        partCount = count;
    } else {
        partCount = 1;
    }
    if (partCount == 1) {
        restoreBody(in, version);
        return;
    }
    restoreParts(in, version);
}

template <class In>
void KVScene::restoreBody(In& in, unsigned version) {
    try {
        restoreEmbedded(in, worker);
        if (contentsio::ok(in)) restoreOwnedList<KVOpenGLTexture>(in, textures);
        if (contentsio::ok(in)) restoreOwnedList<KVFog>(in, fogs);
        if (contentsio::ok(in)) ambient.restorePoint(in);
        if (contentsio::ok(in)) restoreOwnedPointer(in, extraObject);
        if (contentsio::ok(in) && version >= 101) readDuration(in, duration);
    } catch (...) {
        settleObjectTextures();
        throw;
    }
    settleObjectTextures();
}

template <class In>
void KVScene::restoreParts(In& in, unsigned version) {
    if constexpr (!std::is_same<In, BinaryFile>::value) {
        // The stream form carries single-part worlds only: the read ends after the count.
        (void)in;
        (void)version;
    } else {
        BinaryFile& f = in;
        const std::int32_t n = partCount;
        // The selected part must exist, and the offsets must be in the file.
        if (n < 1 || selectedPart < 1 || selectedPart > n) {
            f.markFailed();
            return;
        }
        if (!checkCount(f, static_cast<std::uint64_t>(n), 4)) return;
        std::vector<std::int32_t> offsets(static_cast<std::size_t>(n));
        for (std::int32_t& o : offsets) o = contentsio::readI32(f);
        if (!contentsio::ok(f)) return;

        // The shared objects take their numbers here; the body continues the numbering.
        RWOrdered shared(10);
        restoreEmbedded(f, shared);
        std::vector<RWCollectable*> sharedObjects;
        {
            std::unordered_set<const RWCollectable*> seen;
            for (std::size_t i = 0; i < shared.entries(); ++i)
                if (shared(i) && seen.insert(shared(i)).second) sharedObjects.push_back(shared(i));
        }
        shared.clear();
        if (!contentsio::ok(f)) return;

        struct SharedRelease {
            KVScene& scene;
            const std::vector<RWCollectable*>& objects;
            ~SharedRelease() { scene.releaseShared(objects); }
        } release{*this, sharedObjects};

        // A position outside the file counts as a failed positioning.
        const long here = f.tell();
        const std::uint64_t fileSize = here < 0 ? 0 : static_cast<std::uint64_t>(here) + f.bytesLeft();
        const std::int32_t offset = offsets[static_cast<std::size_t>(selectedPart - 1)];
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= fileSize || !f.seek(static_cast<long>(offset))) {
            f.markFailed();
            return;
        }
        restoreBody(f, version);
    }
}

void KVScene::releaseShared(const std::vector<RWCollectable*>& objects) {
    // A shared object that the scene's textures hold (the very object) is the scene's; one that
    // another holder claimed is that holder's; the rest is freed, with whatever it owns.
    std::unordered_set<const RWCollectable*> kept(textures.begin(), textures.end());
    std::vector<RWCollectable*> released;
    for (RWCollectable* p : unclaimedAmong(objects))
        if (!kept.count(p)) released.push_back(p);
    if (released.empty()) return;
    // Nothing that stays may refer to them. The objects' textures were settled after the body (each
    // the scene's, a frame of one of the scene's, or null), and the content's lists and pointers
    // were checked against its tree; the node pointers that a body only borrows are dropped here
    // when they lead out of what the scene owns.
    dropBorrowedNodesOutside();
    giveUpRestored(released);
}

void KVScene::dropBorrowedNodesOutside() {
    std::vector<KVNode*> owned;
    std::unordered_set<const KVNode*> ownedSet;
    collectNodes(&worker.root, owned, ownedSet, HeldTemplates::OwnedOnly);
    for (std::size_t i = 0; i < worker.templates.entries(); ++i)
        collectNodes(dynamic_cast<KVNode*>(worker.templates(i)), owned, ownedSet, HeldTemplates::OwnedOnly);
    collectNodes(worker.background, owned, ownedSet, HeldTemplates::OwnedOnly);
    collectNodes(worker.extraNode, owned, ownedSet, HeldTemplates::OwnedOnly);
    collectNodes(extraObject, owned, ownedSet, HeldTemplates::OwnedOnly);
    std::vector<HeldTemplate> held;
    for (KVNode* n : owned) {
        if (n->parent && !ownedSet.count(n->parent)) n->parent = nullptr;
        held.clear();
        n->heldTemplates(held);
        for (const HeldTemplate& t : held)
            if (t.node && !t.owned && !ownedSet.count(t.node)) n->forgetTemplate(t.node);
    }
}

void KVScene::settleObjectTextures() {
    std::vector<KVNode*> nodes;
    std::unordered_set<const KVNode*> seen;
    // Objects that are cloned while the scene plays (the templates nodes hold) carry textures too.
    collectNodes(&worker.root, nodes, seen, HeldTemplates::All);
    for (std::size_t i = 0; i < worker.templates.entries(); ++i)
        collectNodes(dynamic_cast<KVNode*>(worker.templates(i)), nodes, seen, HeldTemplates::All);
    collectNodes(worker.background, nodes, seen, HeldTemplates::All);
    collectNodes(worker.extraNode, nodes, seen, HeldTemplates::All);
    collectNodes(extraObject, nodes, seen, HeldTemplates::All);
    std::vector<KVObject*> objects;
    for (KVNode* n : nodes)
        if (auto* o = dynamic_cast<KVObject*>(n)) objects.push_back(o);

    // A texture that an object names and the scene's list does not (the stored format allows it)
    // and that no other holder owns becomes the scene's, as if the list named it: it is uploaded,
    // and freed, with the others.
    std::unordered_set<const RWCollectable*> listed(textures.begin(), textures.end());
    for (KVObject* o : objects) {
        for (RWCollectable* t : o->textures) {
            if (!t || listed.count(t)) continue;
            if (adoptRestored(t)) {
                textures.insert(t);
                listed.insert(t);
            }
        }
    }
    // What the objects may keep: the scene's textures and their frames (a frame of a sequence is
    // the sequence's, and uploaded with it). Anything else (held by another holder, it would not
    // outlive the read) becomes null in place, so that every later index keeps its texture.
    std::unordered_set<const RWCollectable*> usable;
    std::vector<const KVOpenGLTexture*> pending;
    for (RWCollectable* t : textures)
        if (auto* texture = dynamic_cast<const KVOpenGLTexture*>(t)) pending.push_back(texture);
    while (!pending.empty()) {
        const KVOpenGLTexture* texture = pending.back();
        pending.pop_back();
        if (!usable.insert(texture).second) continue;
        for (std::int32_t i = 0; i < texture->frameCount(); ++i) {
            const KVOpenGLTexture* frame = texture->frame(i);
            if (frame && frame != texture) pending.push_back(frame);
        }
    }
    for (KVObject* o : objects)
        for (RWOrdered::iterator it = o->textures.begin(); it != o->textures.end(); ++it)
            if (*it && !usable.count(*it)) *it = nullptr;
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVScene)

namespace {

void emptyScene(RWCollectable& scene) { static_cast<KVScene&>(scene).clear(); }

template <class In>
bool loadWorldFrom(In& in, KVScene& scene, std::optional<Refusal>* why) {
    if (!restoreWhole(in, scene, emptyScene, why)) return false;
    VANTREL_REQUIRE_OWNED_GRAPH(scene);
    return true;
}

}  // namespace

bool loadWorld(VirtualInStream& in, KVScene& scene, std::optional<Refusal>* why) {
    return loadWorldFrom(in, scene, why);
}

bool loadWorld(BinaryFile& in, KVScene& scene, std::optional<Refusal>* why) { return loadWorldFrom(in, scene, why); }

void KVScene::ownedParts(OwnedParts& parts) const {
    parts.embedded(worker, "content");
    parts.ownedList<KVOpenGLTexture>(textures, "textures");
    parts.ownedList<KVFog>(fogs, "fogs");
    parts.owned(extraObject, "extra object");
}
