#include "engine/scene/KVWorker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "persistence/RestoreOwnership.h"
#include "engine/anim/TimeSearch.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/NodeWalk.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "engine/scene/SceneRoles.h"
#include "kit/KitErrors.h"
#include "persistence/ObjectRecords.h"

namespace {

// Removes every identical entry of p from list.
void removeAll(RWOrdered& list, const RWCollectable* p) {
    for (std::size_t i = list.entries(); i-- > 0;)
        if (list(i) == p) list.removeAt(i);
}

// The level of node below the top of its tree (a node without parent is level 1); counting stops
// past limit, since the parent pointers of damaged data may run in a circle.
std::size_t depthOf(const KVNode* node, std::size_t limit) {
    std::size_t depth = 0;
    for (const KVNode* p = node; p && depth <= limit; p = p->parent) ++depth;
    return depth;
}

// Levels of the tree below (and including) top, counting a template whose clones hang below its
// holder (a flock's creatures) one level below the holder; a template whose clones hang elsewhere (a
// rocket's explosions hang from the camera or the root, where addNode checks them) does not count.
// Counting stops past limit. Iterative, each node once.
std::size_t heightOf(const KVNode* top, std::size_t limit) {
    std::size_t height = 0;
    std::unordered_set<const KVNode*> seen;
    std::vector<std::pair<const KVNode*, std::size_t>> stack{{top, 1}};
    std::vector<HeldTemplate> held;
    while (!stack.empty() && height <= limit) {
        const auto [n, level] = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second) continue;
        if (level > height) height = level;
        for (std::size_t i = 0; i < n->childCount(); ++i) stack.emplace_back(n->childAt(i), level + 1);
        held.clear();
        n->heldTemplates(held);
        for (const HeldTemplate& t : held)
            if (t.clonedBelow) stack.emplace_back(t.node, level + 1);
    }
    return height;
}

// True when holder is node or lies above it (checked as far as the running depth reaches).
bool holds(const KVNode* holder, const KVNode* node) {
    std::size_t steps = 0;
    for (const KVNode* p = node; p && steps <= KVNode::kMaxRunningDepth; p = p->parent, ++steps)
        if (p == holder) return true;
    return false;
}

// Saturating sum: the counts of the start bounds stop at their limit anyway.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t count(std::int32_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

// What cloning n alone (its children aside) copies and a frame walks: the node with its
// controller's keys; for an object also its visibility keys, its texture and animation entries,
// its own blend frame, and the faces it shares, which drawing and hit tests walk every frame.
std::uint64_t cloneUnitsOf(const KVNode& n) {
    std::uint64_t units = KVWorker::kNodeUnits;
    if (const KVTransformController* c = n.controller)
        units = plus(units, c->position.keyCount() + c->rotation.keyCount() + c->scale.keyCount());
    if (const auto* o = dynamic_cast<const KVObject*>(&n)) {
        units =
            plus(units, o->visibility.keyCount() + o->textures.entries() + o->animations.entries() + o->faceCount());
        if (o->blendFrames && o->mesh) units = plus(units, count(o->mesh->vertexCount));
    }
    return units;
}

}  // namespace

// ---- objects by name --------------------------------------------------------------------------

// Every entry of the three object lists under its object's name, ordered as findObject walks them:
// by list (opaque, alpha-tested, blended), then by place. Entries added later come later in their
// list (registering appends), so a counter gives them their places.
class KVWorker::ObjectNames {
public:
    explicit ObjectNames(const KVWorker& w) {
        const RWOrdered* lists[] = {&w.opaqueObjects, &w.alphaTestedObjects, &w.blendedObjects};
        for (int rank = 0; rank < 3; ++rank)
            for (RWCollectable* e : *lists[rank]) add(static_cast<KVObject*>(e), rank);
    }
    void add(KVObject* o, int rank) {
        if (!o) return;
        const Place place{rank, next_++};
        Entries& entries = entries_[o];
        if (entries.places.empty()) entries.name = o->name.str();
        entries.places.push_back(place);
        byName_[entries.name].emplace(place, o);
    }
    // Every entry of o goes.
    void remove(const KVObject* o) {
        const auto it = entries_.find(o);
        if (it == entries_.end()) return;
        const auto named = byName_.find(it->second.name);
        for (const Place& p : it->second.places) named->second.erase(p);
        if (named->second.empty()) byName_.erase(named);
        entries_.erase(it);
    }
    KVObject* first(const KitString& name) const {
        const auto named = byName_.find(name.str());
        return named == byName_.end() ? nullptr : named->second.begin()->second;
    }
    // The entries o has in the lists.
    std::size_t entries(const KVObject* o) const {
        const auto it = entries_.find(o);
        return it == entries_.end() ? 0 : it->second.places.size();
    }

private:
    using Place = std::pair<int, std::uint64_t>;  // list, then place in it
    struct Entries {
        std::string name;
        std::vector<Place> places;
    };
    std::unordered_map<std::string, std::map<Place, KVObject*>> byName_;
    std::unordered_map<const KVObject*, Entries> entries_;
    std::uint64_t next_ = 0;
};

struct KVWorker::Taking {
    std::unordered_set<const KVNode*> leaving;             // every node of the taken subtrees
    std::vector<std::pair<KVNode*, KVNode*>> fromParents;  // (parent, taken template)
    std::uint64_t projectiles = 0;                         // projectile entries of the object lists among them
};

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
    if (!projectile) return;
    // The gun does not fire while the most projectiles a frame may test fly, nor a projectile that
    // would cost more than its share of the clone bounds.
    const CloneCost cost = cloneCost(projectile, kMaxShotUnits);
    if (cost.units > kMaxShotUnits || projectileCount() + cost.projectiles > kMaxProjectiles) return;
    // Nor one whose rocket and explosion would cover more of the screen than a frame may.
    if (fill_.screens(shotsShowing() + 1) > fill::kMaxScreens) return;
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

void KVWorker::attachTemplate(FlockNode* flock) {
    if (!flock) return;
    const std::size_t star = flock->name.first('*');
    KVObject* found = nullptr;
    if (star != KitString::npos) {
        const KitString templateName = flock->name.subString(star + 1);
        flock->name = flock->name.subString(0, star);
        found = findObject(templateName);
    }
    // A template that holds the flock itself cannot be taken out of the tree for it, one whose
    // clones would reach deeper than a running tree may is not taken, and a clone (a creature of a
    // flock started before, a projectile) is not taken either: it shares the geometry of the object
    // it was made from, which it would outlive.
    if (found &&
        (holds(found, flock) ||
         depthOf(flock, KVNode::kMaxRunningDepth) + heightOf(found, KVNode::kMaxRunningDepth) >
             KVNode::kMaxRunningDepth ||
         (flock->takesNamedTemplate() && found->sharesData())))
        found = nullptr;
    if (!found) {
        // No template by name: the flock gets none and spawns nothing, whatever template its
        // record brought (an owned one is freed).
        flock->setTemplate(nullptr, 0);
        return;
    }
    if (flock->takesNamedTemplate()) {
        forgetSubtree(found);
        takeOut(found);
        flock->setTemplate(found, 1);
    } else {
        // The copy takes the templates of the flocks and rockets in it along: what it costs is
        // counted first, together with the copies the flocks before it took.
        const std::uint64_t room = kMaxCopyUnits - copiedUnits_;
        const std::uint64_t units = copyUnits(found, room);
        if (units > room) throw RWxalloc();
        copiedUnits_ += units;
        KVObject* copy = dynamic_cast<KVObject*>(found->copy());
        if (!copy) return;
        copy->reset(0.0f);
        flock->setTemplate(copy, 1);
    }
}

void KVWorker::takeOut(KVNode* node) {
    if (!taking_ || !node->parent) {
        detachNode(node);
        return;
    }
    const std::vector<KVNode*> nodes = subtreeNodes(node);
    // A flock leaves the list the flocks are started from at once, as the loop over them expects.
    for (KVNode* n : nodes)
        if (n->contentList() == ContentList::Flocks) {
            detachNode(node);
            return;
        }
    taking_->fromParents.emplace_back(node->parent, node);
    node->parent = nullptr;
    for (KVNode* n : nodes) {
        taking_->leaving.insert(n);
        if (const auto* o = dynamic_cast<const KVObject*>(n)) {
            if (o->hitFlags & KVObject::kProjectile) taking_->projectiles += objectNames_->entries(o);
            objectNames_->remove(o);
        }
    }
}

void KVWorker::finishTaking() {
    if (!taking_) return;
    const std::unique_ptr<Taking> taking = std::move(taking_);
    if (taking->fromParents.empty()) return;
    const auto& leaving = taking->leaving;
    RWOrdered* lists[] = {&opaqueObjects, &alphaTestedObjects, &blendedObjects, &cameras, &lights, &flocks};
    try {
        for (RWOrdered* list : lists)
            list->removeIf([&leaving](RWCollectable* e) { return leaving.count(static_cast<const KVNode*>(e)) > 0; });
        // Out of each parent's children goes the first entry of each template taken from it.
        std::unordered_map<KVNode*, std::unordered_map<const KVNode*, std::size_t>> byParent;
        for (const auto& [parent, node] : taking->fromParents) ++byParent[parent][node];
        for (auto& entry : byParent) {
            auto& taken = entry.second;
            entry.first->children.removeIf([&taken](RWCollectable* e) {
                const auto it = taken.find(static_cast<const KVNode*>(e));
                if (it == taken.end() || it->second == 0) return false;
                --it->second;
                return true;
            });
        }
    } catch (...) {
        // Out of memory for the pass: one by one, as detachNode takes them out (no allocation).
        for (const auto& [parent, node] : taking->fromParents) parent->children.removeReference(node);
        for (const KVNode* n : leaving)
            for (RWOrdered* list : lists) removeAll(*list, n);
    }
}

void KVWorker::startFlocks(float t) {
    resetAll(0.0f);
    forgetSpawns();
    copiedUnits_ = 0;
    {
        // The flocks find their templates by name through an index of the objects, built once.
        struct Names {
            std::unique_ptr<ObjectNames>& names;
            ~Names() { names.reset(); }
        } names{objectNames_};
        // The taken templates leave the lists and their parents also when a flock's start fails:
        // from then on they belong to their flocks alone.
        struct Taken {
            KVWorker& w;
            ~Taken() { w.finishTaking(); }
        } taken{*this};
        objectNames_.reset(new ObjectNames(*this));
        taking_.reset(new Taking);
        // A flock listed more than once (a damaged file) starts once: a second start would find no
        // name left to look up and give up the template the first one took, which the lists still
        // hold until the taking is finished.
        std::unordered_set<const FlockNode*> started;
        struct Starting {
            bool& on;
            explicit Starting(bool& flag) : on(flag) { on = true; }
            ~Starting() { on = false; }
        } starting{startingFlocks_};
        for (std::size_t i = 0; i < flocks.entries(); ++i) {
            FlockNode* flock = static_cast<FlockNode*>(flocks(i));
            if (!flock || flock->childCount() > 0 || !started.insert(flock).second) continue;
            attachTemplate(flock);
            if (flock->isPlayed()) spawnFlock(flock, t);
        }
    }
    // Every projectile tests every target in each frame's collide stage.
    if (projectileCount() > kMaxProjectiles) throw RWxalloc();
    // A frame of the world as it starts may do kMaxFrameUnits of work, and cover fill::kMaxScreens.
    if (frameWork().units() > kMaxFrameUnits) throw RWxalloc();
    fill_ = fill::estimate(*this);
    if (fill_.screens() > fill::kMaxScreens) throw RWxalloc();
    sortList(alphaTestedObjects, kSortByTexture);
    sortList(opaqueObjects, kSortByTexture);
}

void KVWorker::selectFlock(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= flocks.entries()) return;
    flockIndex = index;
    for (std::size_t i = 0; i < flocks.entries(); ++i)
        if (FlockNode* f = static_cast<FlockNode*>(flocks(i))) f->setPlayed(i == static_cast<std::size_t>(index));
}

void KVWorker::restartFlock(float t) {
    if (flocks.entries() == 0 || flockIndex < 0 || static_cast<std::size_t>(flockIndex) >= flocks.entries()) {
        ++flockIndex;
        return;
    }
    FlockNode* flock = static_cast<FlockNode*>(flocks(static_cast<std::size_t>(flockIndex)));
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

void KVWorker::spawnFlock(FlockNode* flock, float t) {
    flock->flags |= KVNode::kOwnsChildren;  // the creatures it spawns are its own
    // The spawn replaces the flock's creatures: its old share goes, the new one is checked against
    // the bounds before anything is cloned. A template that holds the flock would take every
    // creature made before into the next clone: it makes none.
    releaseSpawnShare(flock);
    KVObject* templ = flock->creatureTemplate();
    const std::uint64_t creatures = templ && flock->creatureCount() > 0 && !holds(templ, flock)
                                        ? static_cast<std::uint64_t>(flock->creatureCount())
                                        : 0;
    if (creatures > 0) {
        if (spawnedCreatures_ + creatures > kMaxCreatures) throw RWxalloc();
        const std::uint64_t room = (kMaxCloneUnits - spawnedUnits_) / creatures;
        const CloneCost each = cloneCost(templ, room);
        if (each.units > room) throw RWxalloc();
        if (each.projectiles > 0 && projectileCount() + each.projectiles * creatures > kMaxProjectiles)
            throw RWxalloc();
        spawnShares_.push_back({flock, creatures, each.units * creatures});
        spawnedCreatures_ += creatures;
        spawnedUnits_ += each.units * creatures;
    } else if (templ && holds(templ, flock)) {
        flock->forgetTemplate(templ);  // borrowed: a flock cannot own what holds it
    }
    flock->spawn(t);
    flock->reset(t);
    for (std::size_t k = 0; k < flock->childCount(); ++k) registerTree(flock->childAt(k));
    // A later spawn brings other creatures into view than the start estimated.
    if (!startingFlocks_ && !fill_.views.empty()) {
        fill::updateRoaming(*this, fill_);
        if (fill_.screens() > fill::kMaxScreens) throw RWxalloc();
    }
}

// ---- the tree and the lists ------------------------------------------------------------------

void KVWorker::addNode(KVNode* node, KVNode* parent) {
    if (!node) return;
    if (!parent) parent = &root;
    if (parent != &root &&
        depthOf(parent, KVNode::kMaxRunningDepth) + heightOf(node, KVNode::kMaxRunningDepth) > KVNode::kMaxRunningDepth)
        parent = &root;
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
    switch (node->contentList()) {
    case ContentList::Objects: {
        KVObject* o = dynamic_cast<KVObject*>(node);
        if (!o) return;
        const int rank = o->drawKind == KVObject::kOpaque ? 0 : o->drawKind == KVObject::kAlphaTested ? 1 : 2;
        RWOrdered* lists[] = {&opaqueObjects, &alphaTestedObjects, &blendedObjects};
        lists[rank]->insert(o);
        if (objectNames_) objectNames_->add(o, rank);
        return;
    }
    case ContentList::Cameras:
        if (dynamic_cast<KVCamera*>(node)) cameras.insert(node);
        return;
    case ContentList::Lights:
        if (dynamic_cast<KVLight*>(node)) lights.insert(node);
        return;
    case ContentList::Flocks:
        if (dynamic_cast<FlockNode*>(node)) flocks.insert(node);
        return;
    case ContentList::None:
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
    if (objectNames_)
        if (const auto* o = dynamic_cast<const KVObject*>(node)) objectNames_->remove(o);
}

void KVWorker::unregisterTree(KVNode* node) {
    for (KVNode* n : subtreeNodes(node)) unregisterNode(n);
}

// ---- start bounds ----------------------------------------------------------------------------

KVWorker::CloneCost KVWorker::cloneCost(const KVNode* top, std::uint64_t limit) {
    // Flocks within are cloned as plain nodes, without their templates.
    CloneCost cost;
    std::vector<const KVNode*> stack{top};
    while (!stack.empty() && cost.units <= limit) {
        const KVNode* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        cost.units = plus(cost.units, cloneUnitsOf(*n));
        if (const auto* o = dynamic_cast<const KVObject*>(n))
            if (o->hitFlags & KVObject::kProjectile) ++cost.projectiles;
        for (std::size_t i = 0; i < n->childCount(); ++i) stack.push_back(n->childAt(i));
    }
    return cost;
}

std::uint64_t KVWorker::copyUnits(const KVNode* top, std::uint64_t limit) {
    // A deep copy copies the geometry too, and every template a node in it holds.
    std::uint64_t units = 0;
    std::vector<const KVNode*> stack{top};
    std::vector<HeldTemplate> held;
    while (!stack.empty() && units <= limit) {
        const KVNode* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        units = plus(units, cloneUnitsOf(*n));
        if (const auto* o = dynamic_cast<const KVObject*>(n)) {
            units = plus(units, 3 * count(o->normalCount) + 2 * count(o->texCoordCount));
            if (o->mesh) units = plus(units, 3 * count(o->mesh->vertexCount));
            for (RWCollectable* e : o->animations)
                if (const auto* a = dynamic_cast<const KVAnimatedMesh*>(e))
                    for (std::size_t k = 0; k < a->frameCount(); ++k)
                        if (const KVMesh* m = a->frameAt(k)) units = plus(units, 1 + 3 * count(m->vertexCount));
        }
        held.clear();
        n->heldTemplates(held);
        for (const HeldTemplate& t : held) stack.push_back(t.node);
        for (std::size_t i = 0; i < n->childCount(); ++i) stack.push_back(n->childAt(i));
    }
    return units;
}

std::uint64_t KVWorker::shotsShowing() const {
    // An explosion is a clone of the projectile's explosion template: it shares its faces.
    std::vector<HeldTemplate> held;
    if (projectile) projectile->heldTemplates(held);
    std::unordered_set<const RWOrdered*> explosionFaces;
    for (const HeldTemplate& h : held)
        if (const auto* o = dynamic_cast<const KVObject*>(h.node); o && o->faces) explosionFaces.insert(o->faces);
    std::uint64_t explosions = 0;
    if (!explosionFaces.empty())
        for (const RWOrdered* list : {&opaqueObjects, &alphaTestedObjects, &blendedObjects})
            for (RWCollectable* e : *list)
                if (e && explosionFaces.count(static_cast<const KVObject*>(e)->faces)) ++explosions;
    return projectileCount() + explosions;
}

std::uint64_t KVWorker::projectileCount() const {
    std::uint64_t n = 0;
    for (const RWOrdered* list : {&opaqueObjects, &alphaTestedObjects, &blendedObjects})
        for (RWCollectable* e : *list)
            if (e && (static_cast<const KVObject*>(e)->hitFlags & KVObject::kProjectile)) ++n;
    // Templates taken out whose entries have not gone yet are not in the lists any more.
    return taking_ ? n - taking_->projectiles : n;
}

namespace {

std::uint64_t trackSteps(std::size_t keys) { return keys > 0 ? timesearch::maxSteps(keys) : 0; }

using TextureFrames = std::unordered_map<const RWCollectable*, std::size_t>;

// The steps of a lookup in texture i of o: by the frames of the texture as the scene holds it (the
// entry of the object's list is not looked at), none for a still texture.
std::uint64_t textureSteps(const KVObject& o, std::int32_t i, const TextureFrames& frames) {
    if (i < 0 || static_cast<std::size_t>(i) >= o.textures.entries()) return 0;
    const auto it = frames.find(o.textures(static_cast<std::size_t>(i)));
    return it != frames.end() && it->second > 1 ? timesearch::maxSteps(it->second) : 0;
}

// What drawing o once costs: its faces, and a bind with its lookup for texture 0 and for every
// face whose texture index differs from the face before (the first face's from 0).
void addDrawing(const KVObject& o, const TextureFrames& frames, FrameWork& w) {
    const std::size_t n = o.faceCount();
    w.faces += n;
    w.binds += 1;
    w.steps += textureSteps(o, 0, frames);
    std::int32_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const KVFace* f = o.faceAt(i);
        if (!f || f->textureIndex == last) continue;
        last = f->textureIndex;
        w.binds += 1;
        w.steps += textureSteps(o, last, frames);
    }
}

// What updating node costs: the node, the lookups of its controller's and its own tracks, an
// object's animation looked up and blended, a flock's pairs.
void addUpdate(const KVNode& n, FrameWork& w) {
    w.nodes += 1;
    if (const KVTransformController* c = n.controller)
        w.steps +=
            trackSteps(c->position.keyCount()) + trackSteps(c->rotation.keyCount()) + trackSteps(c->scale.keyCount());
    if (const auto* o = dynamic_cast<const KVObject*>(&n)) {
        w.steps += trackSteps(o->visibility.keyCount());
        if (o->animation && o->animation->frameCount() > 1) {
            w.steps += timesearch::maxSteps(o->animation->frameCount());
            if (o->blendFrames) w.vertices += count(o->vertexCount);
        }
    } else if (const auto* light = dynamic_cast<const KVLight*>(&n)) {
        w.steps += trackSteps(light->colour.keyCount());
    } else if (n.contentList() == ContentList::Flocks) {
        const std::uint64_t c = n.childCount();
        w.pairs += c * (c > 0 ? c - 1 : 0) / 2;
    }
}

}  // namespace

FrameWork KVWorker::frameWork() const {
    FrameWork w;
    for (KVNode* n : subtreeNodes(const_cast<Root*>(&root))) addUpdate(*n, w);
    std::uint64_t projectiles = 0, targets = 0, targetFaces = 0;
    for (const RWOrdered* list : {&opaqueObjects, &alphaTestedObjects, &blendedObjects}) {
        for (RWCollectable* e : *list) {
            const auto* o = static_cast<const KVObject*>(e);
            if (!o) continue;
            addDrawing(*o, textureFrames_, w);
            if (o->hitFlags & KVObject::kProjectile) ++projectiles;
            if (o->hitFlags & KVObject::kTarget) {
                ++targets;
                targetFaces += o->faceCount();
            }
        }
    }
    if (background) addDrawing(*background, textureFrames_, w);
    w.hitTests += projectiles * (targets + targetFaces);
    return w;
}

void KVWorker::noteTextures(const RWOrdered& textures) {
    textureFrames_.clear();
    for (RWCollectable* e : textures)
        if (const auto* t = dynamic_cast<const KVOpenGLTexture*>(e))
            textureFrames_[t] = static_cast<std::size_t>(std::max<std::int32_t>(t->frameCount(), 0));
}

void KVWorker::forgetSpawns() {
    spawnShares_.clear();
    spawnedCreatures_ = 0;
    spawnedUnits_ = 0;
}

void KVWorker::releaseSpawnShare(const FlockNode* flock) {
    for (std::size_t i = 0; i < spawnShares_.size(); ++i) {
        if (spawnShares_[i].flock != flock) continue;
        spawnedCreatures_ -= spawnShares_[i].creatures;
        spawnedUnits_ -= spawnShares_[i].units;
        spawnShares_.erase(spawnShares_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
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

// Quicksort over [lo, hi]: the middle element is the pivot (moved to lo first); i runs up over
// keys less than the pivot and j down over keys greater than it, so both stop at keys equal to the
// pivot and a run of equal keys is split in the middle (n log n however many keys are equal; a
// scan over "not greater" keys would run to the end of the range on every step). For distinct
// keys the result is the one sorted order. A key that compares as neither less nor greater (NaN)
// stops both scans, and the scans never leave [lo, hi]. The smaller side is sorted by recursion and
// the larger one by the loop, so the depth stays below log2(n).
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
            } while (i < hi && greater(lo, i));
            do {
                --j;
            } while (j > lo && greater(j, lo));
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
