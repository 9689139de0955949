#include "engine/scene/KVWorker.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/scene/FlockStarts.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/SceneTree.h"
#include "kit/KitErrors.h"

using scenetree::depthOf;
using scenetree::heightOf;
using scenetree::holds;
using scenetree::removeAll;
using scenetree::subtreeNodes;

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
    if (found && (holds(found, flock) ||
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
        reserveCopy(found);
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
    checkStart();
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
    if (reserveSpawn(flock) == 0) {
        KVObject* templ = flock->creatureTemplate();
        if (templ && holds(templ, flock)) flock->forgetTemplate(templ);  // borrowed: a flock cannot own what holds it
    }
    flock->spawn(t);
    flock->reset(t);
    for (std::size_t k = 0; k < flock->childCount(); ++k) registerTree(flock->childAt(k));
    checkSpawnFill();
}
