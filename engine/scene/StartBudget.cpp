#include "engine/scene/StartBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/anim/TimeSearch.h"
#include "engine/scene/FillEstimate.h"
#include "engine/scene/FlockStarts.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/SceneTree.h"
#include "kit/KitErrors.h"

using scenetree::holds;
using scenetree::subtreeNodes;

// ---- the checks ------------------------------------------------------------------------------

namespace {

// n with its thousands grouped by commas ("262,144").
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

}  // namespace

namespace budget {

void checkCreatures(std::uint64_t creatures) {
    if (creatures <= kMaxCreatures) return;
    throw Refusal(RefusalReason::Creatures, grouped(creatures) + " creatures, " + grouped(kMaxCreatures) + " allowed");
}

void checkCloneUnits(std::uint64_t count, std::uint64_t each, std::uint64_t room) {
    if (each <= room) return;
    throw Refusal(RefusalReason::Copies, grouped(count) + " clones of more than " + grouped(room) + " units each, " +
                                             grouped(kMaxCloneUnits) + " units allowed in all");
}

void checkCopyUnits(std::uint64_t units, std::uint64_t room) {
    if (units <= room) return;
    throw Refusal(RefusalReason::Copies, "a copy of more than " + grouped(room) + " units, " + grouped(kMaxCopyUnits) +
                                             " units allowed for copies in all");
}

void checkProjectiles(std::uint64_t projectiles) {
    if (projectiles <= kMaxProjectiles) return;
    throw Refusal(RefusalReason::Projectiles,
                  grouped(projectiles) + " projectiles, " + grouped(kMaxProjectiles) + " allowed");
}

void checkFrameWork(const FrameWork& work) {
    const std::uint64_t units = work.units();
    if (units <= kMaxFrameUnits) return;
    throw Refusal(RefusalReason::FrameWork,
                  "a frame of " + grouped(units) + " units, " + grouped(kMaxFrameUnits) + " allowed");
}

void checkScreens(double screens) {
    if (!(screens > kMaxScreens)) return;
    char line[96];
    std::snprintf(line, sizeof line, "faces that cover %.1f screens at once, %.0f allowed", screens, kMaxScreens);
    throw Refusal(RefusalReason::ScreenFill, line);
}

void refuseTreeHeight(const char* what) {
    throw Refusal(RefusalReason::Depth, std::string(what) + " more than " + grouped(kMaxTreeHeight) + " levels high");
}

}  // namespace budget

// ---- units -----------------------------------------------------------------------------------

namespace {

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

// ---- start bounds ----------------------------------------------------------------------------

void KVWorker::reserveCopy(const KVNode* found) {
    // The copy takes the templates of the flocks and rockets in it along: what it costs is counted
    // first, together with the copies the flocks before it took.
    const std::uint64_t room = kMaxCopyUnits - copiedUnits_;
    const std::uint64_t units = copyUnits(found, room);
    budget::checkCopyUnits(units, room);
    copiedUnits_ += units;
}

std::uint64_t KVWorker::reserveSpawn(FlockNode* flock) {
    // The spawn replaces the flock's creatures: its old share goes, the new one is checked against
    // the bounds before anything is cloned. A template that holds the flock would take every
    // creature made before into the next clone: it makes none.
    releaseSpawnShare(flock);
    KVObject* templ = flock->creatureTemplate();
    const std::uint64_t creatures = templ && flock->creatureCount() > 0 && !holds(templ, flock)
                                        ? static_cast<std::uint64_t>(flock->creatureCount())
                                        : 0;
    if (creatures == 0) return 0;
    budget::checkCreatures(spawnedCreatures_ + creatures);
    const std::uint64_t room = (kMaxCloneUnits - spawnedUnits_) / creatures;
    const CloneCost each = cloneCost(templ, room);
    budget::checkCloneUnits(creatures, each.units, room);
    if (each.projectiles > 0) budget::checkProjectiles(projectileCount() + each.projectiles * creatures);
    spawnShares_.push_back({flock, creatures, each.units * creatures});
    spawnedCreatures_ += creatures;
    spawnedUnits_ += each.units * creatures;
    return creatures;
}

void KVWorker::checkSpawnFill() {
    // A later spawn brings other creatures into view than the start estimated.
    if (startingFlocks_ || fill_.views.empty()) return;
    fill::updateRoaming(*this, fill_);
    budget::checkScreens(fill_.screens());
}

bool KVWorker::shotFits() const {
    // The gun does not fire while the most projectiles a frame may test fly, nor a projectile that
    // would cost more than its share of the clone bounds.
    const CloneCost cost = cloneCost(projectile, kMaxShotUnits);
    if (cost.units > kMaxShotUnits || projectileCount() + cost.projectiles > kMaxProjectiles) return false;
    // Nor one whose rocket and explosion would cover more of the screen than a frame may.
    return !(fill_.screens(shotsShowing() + 1) > fill::kMaxScreens);
}

void KVWorker::checkStart() {
    // Every projectile tests every target in each frame's collide stage.
    budget::checkProjectiles(projectileCount());
    // A frame of the world as it starts may do kMaxFrameUnits of work, and cover kMaxScreens.
    budget::checkFrameWork(frameWork());
    fill_ = fill::estimate(*this);
    budget::checkScreens(fill_.screens());
}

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
