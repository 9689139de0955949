#include "engine/scene/KVWorker.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/scene/FlockStarts.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/SceneTree.h"
#include "kit/KitErrors.h"
#include "persistence/ObjectRecords.h"

using scenetree::depthOf;
using scenetree::heightOf;
using scenetree::holds;
using scenetree::subtreeNodes;

// ---- construction ----------------------------------------------------------------------------

// The view starts all zero (no cone at all) until a camera is set.
KVWorker::KVWorker() : root(*this) {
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
      root(o.root, *this),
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
        if (e && e == o.projectile) projectile = dynamic_cast<ProjectileObject*>(c);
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
    forgetSpawns();
    objectNames_.reset();
    textureFrames_.clear();
    fill_ = fill::Estimate();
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
        if (!spawnShares_.empty() && n->contentList() == ContentList::Flocks)
            releaseSpawnShare(static_cast<FlockNode*>(n));
        if (n == background) background = nullptr;
        forgetController(n->controller);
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
        if (c && !leaving.count(c) && !(taking_ && taking_->leaving.count(c))) {
            setCamera(c);
            break;
        }
    }
}

void KVWorker::collide(float t, const std::function<bool()>& stop) {
    // One sequence of the three object lists; the counts are read again at every step, since a
    // hit may add objects (explosions).
    auto count = [this]() { return opaqueObjects.entries() + alphaTestedObjects.entries() + blendedObjects.entries(); };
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
        if (stop && stop()) return;
        for (std::size_t j = 0; j < count(); ++j) {
            KVObject* target = at(j);
            if (!target || !(target->hitFlags & KVObject::kTarget)) continue;
            shooter->hit(target, t);
        }
    }
}

void KVWorker::fire(float t) {
    if (!projectile || !shotFits()) return;
    ProjectileObject* rocket = dynamic_cast<ProjectileObject*>(projectile->clone());
    if (!rocket) return;
    addNode(rocket, nullptr);
    // Nor one that would take the frame past its bound (its own drawing, its tests of the targets).
    if (frameWork().units() > kMaxFrameUnits) {
        delete detachNode(rocket);
        return;
    }
    rocket->launch(playerController, t);
}

void KVWorker::selectProjectile(const KitString& name) {
    for (std::size_t i = 0; i < templates.entries(); ++i) {
        KVNode* n = dynamic_cast<KVNode*>(templates(i));
        if (!n || !(n->name == name)) continue;
        // Only a projectile can be launched: a template of another kind leaves no projectile.
        projectile = dynamic_cast<ProjectileObject*>(n);
        return;
    }
}

KVObject* KVWorker::findObject(const KitString& name) const {
    if (objectNames_) return objectNames_->first(name);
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
            // A child that holds the new camera stays (it would hang below itself), and so does one
            // that would reach deeper than a running tree may.
            if (child && child->controller && child->controller->followsCamera() && !holds(child, newCamera) &&
                depthOf(newCamera, KVNode::kMaxRunningDepth) + heightOf(child, KVNode::kMaxRunningDepth) <=
                    KVNode::kMaxRunningDepth) {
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

void KVWorker::forgetController(const KVTransformController* controller) {
    if (!controller) return;
    if (controller == static_cast<KVTransformController*>(playerController)) playerController = nullptr;
    if (controller == static_cast<KVTransformController*>(timerBar)) timerBar = nullptr;
}

void KVWorker::resetAll(float t) {
    root.reset(t);
    for (std::size_t i = 0; i < templates.entries(); ++i)
        if (KVNode* n = dynamic_cast<KVNode*>(templates(i))) n->reset(t);
    if (extraNode) extraNode->reset(t);
}
