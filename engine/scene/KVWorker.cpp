#include "engine/scene/KVWorker.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/anim/RestoreChecks.h"
#include "engine/game/KVBillboardController.h"
#include "engine/game/KVEnvironController.h"
#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "kit/KitErrors.h"
#include "persistence/ObjectRecords.h"

namespace {

// A class id that no class of ours uses, sorted with the objects as the stored worlds expect.
constexpr ClassId kUnusedObjectId = 0x0486;

// Every node of the subtree below (and including) top, each once, in pre-order. Iterative, so a
// deep tree costs no deep recursion; a node met twice is not walked again.
std::vector<KVNode*> subtreeNodes(KVNode* top) {
    std::vector<KVNode*> out;
    if (!top) return out;
    std::unordered_set<const KVNode*> seen;
    std::vector<KVNode*> stack{top};
    while (!stack.empty()) {
        KVNode* n = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second) continue;
        out.push_back(n);
        for (std::size_t i = n->childCount(); i-- > 0;) stack.push_back(n->childAt(i));
    }
    return out;
}

// Removes every identical entry of p from list.
void removeAll(RWOrdered& list, const RWCollectable* p) {
    for (std::size_t i = list.entries(); i-- > 0;)
        if (list(i) == p) list.removeAt(i);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

// The view starts all zero (no cone at all) until a camera is set.
KVWorker::KVWorker() : root(KitString(), nullptr, -1.0f) {
    view.cosFov = 0.0f;
    view.cosFovSquared = 0.0f;
}

// The tree pointers and the lists are taken over as they are. What this content would free (the
// templates, extraNode, a background outside the tree) is copied, so two contents never free one
// object twice.
KVWorker::KVWorker(const KVWorker& o)
    : RWCollectable(o),
      sortMode(o.sortMode),
      camera(o.camera),
      playerController(o.playerController),
      projectile(nullptr),
      background(o.background),
      timerBar(o.timerBar),
      view(o.view),
      root(o.root),
      opaqueObjects(o.opaqueObjects),
      cameras(o.cameras),
      lights(o.lights),
      flocks(o.flocks),
      alphaTestedObjects(o.alphaTestedObjects),
      blendedObjects(o.blendedObjects),
      templates(o.templates.capacity() > 0 ? o.templates.capacity() : 1),
      cameraMatrix(o.cameraMatrix),
      boundsMin(o.boundsMin),
      boundsMax(o.boundsMax),
      flockIndex(o.flockIndex) {
    for (std::size_t i = 0; i < o.templates.entries(); ++i) {
        RWCollectable* e = o.templates(i);
        RWCollectable* c = e ? e->copy() : nullptr;
        templates.insert(c);
        if (e && e == o.projectile) projectile = dynamic_cast<KVRocket*>(c);
    }
    if (background && !background->parent) background = static_cast<KVObject*>(background->copy());
    extraNode = o.extraNode ? dynamic_cast<KVNode*>(o.extraNode->copy()) : nullptr;
}

KVWorker::~KVWorker() { clear(); }

PERSISTENT_CLASS_DEFS(KVWorker)

// ---- lifecycle -------------------------------------------------------------------------------

void KVWorker::rewind() {
    root.rewind();
    templates.resize(templates.entries());
    for (std::size_t i = 0; i < templates.entries(); ++i)
        if (KVNode* n = dynamic_cast<KVNode*>(templates(i))) n->rewind();
    if (background) background->rewind();
}

void KVWorker::clear() {
    if (background && !background->parent) delete background;
    background = nullptr;
    root.clear();
    opaqueObjects.clear();
    lights.clear();
    cameras.clear();
    alphaTestedObjects.clear();
    blendedObjects.clear();
    flocks.clear();
    templates.clearAndDestroy();
    boundsMin = Point();
    boundsMax = Point();
    projectile = nullptr;
    camera = nullptr;
    playerController = nullptr;
    delete extraNode;
    extraNode = nullptr;
    timerBar = nullptr;
}

// ---- per frame -------------------------------------------------------------------------------

void KVWorker::update(float t) {
    cameraMatrix.identity();
    root.update(t, cameraMatrix);

    removeExpired(&root, t);

    if (camera) {
        if (camera->controller) cameraMatrix = camera->controller->matrix;
        const float* m = cameraMatrix.m;
        const double len = std::sqrt(static_cast<double>(m[8]) * m[8] + static_cast<double>(m[9]) * m[9] +
                                     static_cast<double>(m[10]) * m[10]);
        Point dir(m[8], m[9], m[10]);
        if (len > 0.0) {
            const float inv = static_cast<float>(1.0 / len);
            dir = Point(dir.x * inv, dir.y * inv, dir.z * inv);
        }
        view.direction = -dir;
        view.eye = Point(m[12], m[13], m[14]);
    }

    root.cull(t, view);
    sortList(blendedObjects, kSortByDepth);
}

void KVWorker::removeExpired(KVNode* top, float t) {
    // Depth first, each node's children in order; the count is read again after every step and a
    // removed child's index is examined again.
    struct Frame {
        KVNode* node;
        std::size_t index;
    };
    std::vector<Frame> stack{{top, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        KVNode* node = f.node;
        if (f.index >= node->childCount()) {
            stack.pop_back();
            continue;
        }
        KVNode* child = node->childAt(f.index);
        if (!child) {
            ++f.index;
            continue;
        }
        if (child->isAlive(t)) {
            ++f.index;
            stack.push_back({child, 0});  // f is not used after this point
            continue;
        }
        // Detached from the node whose children hold it (whatever its parent pointer says) and
        // unregistered with its subtree, then deleted with what it owns.
        const bool owned = node->ownsChildren();
        node->children.removeAt(f.index);
        child->parent = nullptr;
        forgetSubtree(child);
        unregisterTree(child);
        if (owned) delete child;
    }
}

void KVWorker::forgetSubtree(KVNode* top) { forgetNodes(subtreeNodes(top)); }

void KVWorker::forgetNodes(const std::vector<KVNode*>& nodes) {
    bool cameraLost = false;
    for (KVNode* n : nodes) {
        if (n == camera) cameraLost = true;
        if (n == background) background = nullptr;
        if (n->controller) {
            if (n->controller == static_cast<KVTransformController*>(playerController)) playerController = nullptr;
            if (n->controller == static_cast<KVTransformController*>(timerBar)) timerBar = nullptr;
        }
    }
    if (!cameraLost) return;
    // The subtree is still in the lists: the camera that follows the removed one in `cameras`
    // (after the last comes the first, as when cameras are cycled) takes over, unless it goes too.
    const std::unordered_set<const KVNode*> leaving(nodes.begin(), nodes.end());
    const std::size_t n = cameras.entries();
    std::size_t at = n;
    for (std::size_t k = 0; k < n && at == n; ++k)
        if (cameras(k) == camera) at = k;
    camera = nullptr;
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t k = at == n ? step - 1 : (at + step) % n;
        KVCamera* c = sceneio::elementAs<KVCamera>(cameras, k);
        if (c && !leaving.count(c)) {
            setCamera(c);
            break;
        }
    }
}

void KVWorker::collide(float t) {
    // One sequence of the three object lists; the counts are read again at every step, since a
    // hit may add objects (explosions).
    auto count = [this]() {
        return opaqueObjects.entries() + alphaTestedObjects.entries() + blendedObjects.entries();
    };
    auto at = [this](std::size_t i) -> KVObject* {
        RWCollectable* e = nullptr;
        if (i < opaqueObjects.entries())
            e = opaqueObjects(i);
        else if ((i -= opaqueObjects.entries()) < alphaTestedObjects.entries())
            e = alphaTestedObjects(i);
        else if ((i -= alphaTestedObjects.entries()) < blendedObjects.entries())
            e = blendedObjects(i);
        return e ? static_cast<KVObject*>(e) : nullptr;
    };
    for (std::size_t i = 0; i < count(); ++i) {
        KVObject* shooter = at(i);
        if (!shooter || !(shooter->hitFlags & KVObject::kProjectile)) continue;
        for (std::size_t j = 0; j < count(); ++j) {
            KVObject* target = at(j);
            if (!target || !(target->hitFlags & KVObject::kTarget)) continue;
            shooter->hit(target, t);
        }
    }
}

void KVWorker::fire(float t) {
    if (!projectile) return;
    KVRocket* rocket = dynamic_cast<KVRocket*>(projectile->clone());
    if (!rocket) return;
    addNode(rocket, nullptr);
    rocket->launch(playerController, t);
}

void KVWorker::selectProjectile(const KitString& name) {
    for (std::size_t i = 0; i < templates.entries(); ++i) {
        KVNode* n = dynamic_cast<KVNode*>(templates(i));
        if (!n || !(n->name == name)) continue;
        // Only a rocket can be launched: a template of another kind leaves no projectile.
        projectile = dynamic_cast<KVRocket*>(n);
        return;
    }
}

KVObject* KVWorker::findObject(const KitString& name) const {
    const RWOrdered* lists[] = {&opaqueObjects, &alphaTestedObjects, &blendedObjects};
    for (const RWOrdered* list : lists) {
        for (std::size_t i = 0; i < list->entries(); ++i) {
            KVObject* o = static_cast<KVObject*>((*list)(i));
            if (o && o->name == name) return o;
        }
    }
    return nullptr;
}

void KVWorker::setCamera(KVCamera* newCamera) {
    if (!newCamera) return;
    KVCamera* old = camera;
    if (old && old != newCamera && old->childCount() > 0) {
        for (std::size_t i = 0; i < old->childCount();) {
            KVNode* child = old->childAt(i);
            const ClassId cid = (child && child->controller) ? child->controller->classId() : 0;
            if (cid == KVEnvironController::kClassId || cid == KVBillboardController::kClassId) {
                old->children.removeAt(i);
                child->parent = newCamera;
                newCamera->children.insert(child);
                continue;
            }
            ++i;
        }
    }
    camera = newCamera;
    const double a = static_cast<double>(newCamera->fieldOfView) * 0.017453292519943295;
    const float c = static_cast<float>(std::cos(a));
    view.cosFov = c;
    view.cosFovSquared = c * c;
    view.sinFov = static_cast<float>(std::sin(a));
    view.farDistance = newCamera->farDistance;
}

KVTransformController* KVWorker::cameraController() const { return camera ? camera->controller : nullptr; }

void KVWorker::steerPlayer(const Point& rates, float step, float t) {
    if (playerController) playerController->steer(rates, step, t);
}

void KVWorker::setTimerBar(float duration, float t) {
    if (!timerBar) return;
    timerBar->setDuration(duration);
    timerBar->start(t);
}

void KVWorker::restartTimerBar(float t) {
    if (timerBar) timerBar->start(t);
}

void KVWorker::mergeAlphaTested(int keep) {
    if (keep != 0) return;
    for (std::size_t i = 0; i < alphaTestedObjects.entries(); ++i) blendedObjects.insert(alphaTestedObjects(i));
    alphaTestedObjects.clear();
}

void KVWorker::resetAll(float t) {
    root.reset(t);
    for (std::size_t i = 0; i < templates.entries(); ++i)
        if (KVNode* n = dynamic_cast<KVNode*>(templates(i))) n->reset(t);
    if (extraNode) extraNode->reset(t);
}

// ---- flocks ----------------------------------------------------------------------------------

void KVWorker::attachTemplate(KVFlock* flock) {
    if (!flock) return;
    const std::size_t star = flock->name.first('*');
    KVObject* found = nullptr;
    if (star != KitString::npos) {
        const KitString templateName = flock->name.subString(star + 1);
        flock->name = flock->name.subString(0, star);
        found = findObject(templateName);
    }
    // A template that holds the flock itself cannot be taken out of the tree for it.
    if (found) {
        for (KVNode* p = flock; p; p = p->parent) {
            if (p == found) {
                found = nullptr;
                break;
            }
        }
    }
    if (!found) {
        // No template by name: the flock gets none and spawns nothing, whatever template its
        // record brought (an owned one is freed).
        flock->setTemplate(nullptr, 0);
        return;
    }
    if (flock->ownsTemplate) {
        forgetSubtree(found);
        detachNode(found);
        flock->setTemplate(found, 1);
    } else {
        KVObject* copy = dynamic_cast<KVObject*>(found->copy());
        if (!copy) return;
        copy->reset(0.0f);
        flock->setTemplate(copy, 1);
    }
}

void KVWorker::startFlocks(float t) {
    resetAll(0.0f);
    for (std::size_t i = 0; i < flocks.entries(); ++i) {
        KVFlock* flock = static_cast<KVFlock*>(flocks(i));
        if (!flock || flock->childCount() > 0) continue;
        attachTemplate(flock);
        if (flock->gameFlag) spawnFlock(flock, t);
    }
    sortList(alphaTestedObjects, kSortByTexture);
    sortList(opaqueObjects, kSortByTexture);
}

void KVWorker::selectFlock(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= flocks.entries()) return;
    flockIndex = index;
    for (std::size_t i = 0; i < flocks.entries(); ++i)
        if (KVFlock* f = static_cast<KVFlock*>(flocks(i))) f->gameFlag = (i == static_cast<std::size_t>(index)) ? 1 : 0;
}

void KVWorker::restartFlock(float t) {
    if (flocks.entries() == 0 || flockIndex < 0 || static_cast<std::size_t>(flockIndex) >= flocks.entries()) {
        ++flockIndex;
        return;
    }
    KVFlock* flock = static_cast<KVFlock*>(flocks(static_cast<std::size_t>(flockIndex)));
    if (!flock) return;
    // The spawn destroys the old creatures: pointers into them go first, while they are still in
    // the lists.
    std::vector<KVNode*> leaving;
    for (std::size_t k = 0; k < flock->childCount(); ++k) {
        const std::vector<KVNode*> sub = subtreeNodes(flock->childAt(k));
        leaving.insert(leaving.end(), sub.begin(), sub.end());
    }
    forgetNodes(leaving);
    for (std::size_t k = 0; k < flock->childCount(); ++k) unregisterTree(flock->childAt(k));
    spawnFlock(flock, t);
}

void KVWorker::spawnFlock(KVFlock* flock, float t) {
    flock->flags |= KVNode::kOwnsChildren;  // the creatures it spawns are its own
    flock->spawn(t);
    flock->reset(t);
    for (std::size_t k = 0; k < flock->childCount(); ++k) registerTree(flock->childAt(k));
}

// ---- the tree and the lists ------------------------------------------------------------------

void KVWorker::addNode(KVNode* node, KVNode* parent) {
    if (!node) return;
    if (!parent) parent = &root;
    node->parent = parent;
    parent->children.insert(node);
    registerTree(node);
}

KVNode* KVWorker::detachNode(KVNode* node) {
    if (!node || !node->parent) return node;
    node->parent->children.removeReference(node);
    node->parent = nullptr;
    unregisterTree(node);
    return node;
}

void KVWorker::registerNode(KVNode* node) {
    if (!node) return;
    switch (node->classId()) {
        case KVObject::kClassId:
        case kUnusedObjectId:
        case KVSeaObject::kClassId:
        case KVRocket::kClassId: {
            KVObject* o = dynamic_cast<KVObject*>(node);
            if (!o) return;
            if (o->drawKind == KVObject::kOpaque)
                opaqueObjects.insert(o);
            else if (o->drawKind == KVObject::kAlphaTested)
                alphaTestedObjects.insert(o);
            else
                blendedObjects.insert(o);
            return;
        }
        case KVCamera::kClassId:
            if (dynamic_cast<KVCamera*>(node)) cameras.insert(node);
            return;
        case KVLight::kClassId:
            if (dynamic_cast<KVLight*>(node)) lights.insert(node);
            return;
        case KVFlock::kClassId:
            if (dynamic_cast<KVFlock*>(node)) flocks.insert(node);
            return;
        default:
            return;
    }
}

void KVWorker::registerTree(KVNode* node) {
    for (KVNode* n : subtreeNodes(node)) registerNode(n);
}

void KVWorker::unregisterNode(KVNode* node) {
    if (!node) return;
    // Whatever list the node is in, also one its kind would not choose now (its draw kind may
    // have changed, or a merge moved it): a node that leaves the tree leaves every list.
    RWOrdered* lists[] = {&opaqueObjects, &alphaTestedObjects, &blendedObjects, &cameras, &lights, &flocks};
    for (RWOrdered* list : lists) removeAll(*list, node);
}

void KVWorker::unregisterTree(KVNode* node) {
    for (KVNode* n : subtreeNodes(node)) unregisterNode(n);
}

// ---- sorting ---------------------------------------------------------------------------------

void KVWorker::sortList(RWOrdered& list, int mode) {
    sortMode = mode;
    if (list.entries() > 1) quickSort(list, 0, static_cast<std::ptrdiff_t>(list.entries()) - 1);
}

float KVWorker::sortKey(RWCollectable* element) const {
    const KVObject* o = static_cast<const KVObject*>(element);
    return o ? o->depthKey : 0.0f;
}

namespace {

// The texture key: the identity of the first texture, as an unsigned address (null: none).
std::uintptr_t textureKey(RWCollectable* element) {
    const KVObject* o = static_cast<const KVObject*>(element);
    if (!o || o->textures.entries() == 0) return 0;
    return reinterpret_cast<std::uintptr_t>(o->textures(0));
}

}  // namespace

// Quicksort over [lo, hi]: the middle element is the pivot (moved to lo first), the partition runs
// i up over keys not greater than the pivot and j down over greater keys; the smaller side is
// sorted by recursion and the larger one by the loop, so the depth stays below log2(n).
void KVWorker::quickSort(RWOrdered& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    auto greater = [this, &list](std::ptrdiff_t a, std::ptrdiff_t b) {
        RWCollectable* x = list(static_cast<std::size_t>(a));
        RWCollectable* y = list(static_cast<std::size_t>(b));
        if (sortMode == kSortByTexture) return textureKey(x) > textureKey(y);
        return sortKey(x) > sortKey(y);
    };
    auto swap = [&list](std::ptrdiff_t a, std::ptrdiff_t b) {
        RWCollectable*& x = list.at(static_cast<std::size_t>(a));
        RWCollectable*& y = list.at(static_cast<std::size_t>(b));
        std::swap(x, y);
    };
    while (lo < hi) {
        swap(lo, lo + (hi - lo) / 2);
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi + 1;
        for (;;) {
            do {
                ++i;
            } while (i < hi && !greater(i, lo));
            do {
                --j;
            } while (greater(j, lo));
            if (i >= j) break;
            swap(i, j);
        }
        swap(lo, j);
        if (j - lo < hi - j) {
            quickSort(list, lo, j - 1);
            lo = j + 1;
        } else {
            quickSort(list, j + 1, hi);
            hi = j - 1;
        }
    }
}

// ---- stored form -----------------------------------------------------------------------------

std::uint32_t KVWorker::storedSize() const {
    SizeScope scope(this);
    std::uint32_t n = 4 + RWCollectable::storedSize();
    n += root.recordSize();
    n += opaqueObjects.recordSize() + alphaTestedObjects.recordSize() + blendedObjects.recordSize();
    n += cameras.recordSize() + lights.recordSize() + flocks.recordSize() + templates.recordSize();
    n += recordSizeOf(camera) + recordSizeOf(playerController);
    n += 24;
    n += recordSizeOf(projectile) + recordSizeOf(background) + recordSizeOf(extraNode) + recordSizeOf(timerBar);
    return n;
}

template <class Out>
void KVWorker::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    root.saveObject(out);
    opaqueObjects.saveObject(out);
    alphaTestedObjects.saveObject(out);
    blendedObjects.saveObject(out);
    cameras.saveObject(out);
    lights.saveObject(out);
    flocks.saveObject(out);
    templates.saveObject(out);
    savePointer(out, camera);
    savePointer(out, playerController);
    boundsMax.savePoint(out);
    boundsMin.savePoint(out);
    savePointer(out, projectile);
    savePointer(out, background);
    savePointer(out, extraNode);
    savePointer(out, timerBar);
}

template <class In>
void KVWorker::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version)) return;
    if (version > kLayoutVersion) {
        markNewerVersion(in);
        return;
    }
    // The stored content replaces what the worker held: emptied first, so no list, template or
    // pointer still refers to an old node if the read stops half way.
    clear();
    // Whatever way the read ends, the lists and pointers are checked against the tree before the
    // content is used (or the loader frees what nobody claimed).
    try {
        restoreFields(in, version);
    } catch (...) {
        checkRestoredLists();
        throw;
    }
    checkRestoredLists();
    setCamera(camera);
}

template <class In>
void KVWorker::restoreFields(In& in, unsigned version) {
    RWCollectable::restoreContents(in);
    if (version > 103) {
        restoreObject(in, &root);
        claimEmbedded(root);
        root.parent = nullptr;
        if (!contentsio::ok(in)) return;
    }
    restoreBorrowedList<KVObject>(in, opaqueObjects);
    if (version >= 105) restoreBorrowedList<KVObject>(in, alphaTestedObjects);
    restoreBorrowedList<KVObject>(in, blendedObjects);
    restoreBorrowedList<KVCamera>(in, cameras);
    restoreBorrowedList<KVLight>(in, lights);
    restoreBorrowedList<KVFlock>(in, flocks);
    if (!contentsio::ok(in)) return;
    if (version > 102) restoreOwnedList<KVObject>(in, templates);
    if (version <= 103) adoptParentless();
    if (!contentsio::ok(in)) return;
    restoreBorrowedPointer(in, camera);
    restoreBorrowedPointer(in, playerController);
    if (!contentsio::ok(in)) return;
    boundsMax.restorePoint(in);
    boundsMin.restorePoint(in);
    restoreBorrowedPointer(in, projectile);
    restoreBorrowedPointer(in, background);
    // A background outside the tree belongs to the content from here on.
    if (background) {
        const std::vector<KVNode*> nodes = subtreeNodes(&root);
        bool inTree = false;
        for (KVNode* n : nodes) inTree = inTree || n == background;
        if (!inTree) {
            if (tryClaimOwnership(background))
                background->parent = nullptr;
            else
                background = nullptr;
        }
    }
    if (!contentsio::ok(in)) return;
    if (version >= 106) restoreOwnedPointer(in, extraNode);
    if (!contentsio::ok(in)) return;
    if (version >= 107) restoreBorrowedPointer(in, timerBar);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVWorker)

void KVWorker::adoptParentless() {
    RWOrdered* lists[] = {&opaqueObjects, &blendedObjects, &cameras, &lights, &flocks};
    for (RWOrdered* list : lists) {
        for (std::size_t i = 0; i < list->entries(); ++i) {
            KVNode* n = static_cast<KVNode*>((*list)(i));
            if (!n || n->parent || n == &root) continue;
            // The root owns what it adopts; a node another holder owns stays where it is.
            if (!tryClaimOwnership(n)) continue;
            root.addChild(n);
            for (KVNode* d : subtreeNodes(n)) {
                // They own their children. A controller a node read it owns already (it claimed
                // it), so it keeps owning it.
                d->flags = KVNode::kOwnsChildren | (d->controller ? KVNode::kOwnsController : 0u);
            }
        }
    }
}

void KVWorker::checkRestoredLists() {
    const std::vector<KVNode*> nodes = subtreeNodes(&root);
    std::unordered_set<const RWCollectable*> tree(nodes.begin(), nodes.end());
    std::unordered_set<const KVTransformController*> controllers;
    for (KVNode* n : nodes)
        if (n->controller) controllers.insert(n->controller);

    bool consistent = true;
    RWOrdered* lists[] = {&opaqueObjects, &alphaTestedObjects, &blendedObjects, &cameras, &lights, &flocks};
    for (RWOrdered* list : lists)
        for (std::size_t i = 0; i < list->entries() && consistent; ++i)
            if ((*list)(i) && !tree.count((*list)(i))) consistent = false;
    if (!consistent) {
        // The lists are rebuilt from the tree: every list entry is then a node that the tree owns.
        for (RWOrdered* list : lists) list->clear();
        for (KVNode* n : nodes) registerNode(n);
    }
    // Pointers into the content must lie where their role puts them: otherwise they are dropped.
    if (camera && !tree.count(camera)) camera = nullptr;
    if (playerController && !controllers.count(playerController)) playerController = nullptr;
    if (timerBar && !controllers.count(timerBar)) timerBar = nullptr;
    if (projectile) {
        bool held = false;
        for (std::size_t i = 0; i < templates.entries() && !held; ++i) held = templates(i) == projectile;
        if (!held) projectile = nullptr;
    }
}
