// The stored form of the scene content: its size, save and restore, and the repair of what a
// restore left (nodes adopted by the root, lists and pointers checked against the tree).
#include "engine/scene/KVWorker.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/SceneTree.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"
#include "persistence/RestoreOwnership.h"

using scenetree::subtreeNodes;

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
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::upTo(kLayoutVersion))) return;
    // The stored content replaces what the worker held: emptied first, so no list, template or
    // pointer still refers to an old node if the read stops half way.
    clear();
    // Whatever way the read ends, the lists and pointers are checked against the tree before the
    // content is used (or the loader frees what nobody claimed).
    try {
        restoreFields(in, version);
    } catch (...) {
        // The root has no parent, also when its own record failed half way (the parent it read
        // is freed with the failed restore).
        root.parent = nullptr;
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
        restoreEmbedded(in, root);
        root.parent = nullptr;
        if (!contentsio::ok(in)) return;
    }
    restoreBorrowedList<KVObject>(in, opaqueObjects);
    if (version >= 105) restoreBorrowedList<KVObject>(in, alphaTestedObjects);
    restoreBorrowedList<KVObject>(in, blendedObjects);
    restoreBorrowedList<KVCamera>(in, cameras);
    restoreBorrowedList<KVLight>(in, lights);
    restoreBorrowedList<FlockNode>(in, flocks);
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
            if (adoptRestored(background))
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
            if (!adoptRestored(n)) continue;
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

void KVWorker::ownedParts(OwnedParts& parts) const {
    parts.embedded(root, "root");
    parts.borrowedList<KVObject>(opaqueObjects, "opaque objects");
    parts.borrowedList<KVObject>(alphaTestedObjects, "alpha-tested objects");
    parts.borrowedList<KVObject>(blendedObjects, "blended objects");
    parts.borrowedList<KVCamera>(cameras, "cameras");
    parts.borrowedList<KVLight>(lights, "lights");
    parts.borrowedList<FlockNode>(flocks, "flocks");
    parts.ownedList<KVObject>(templates, "templates");
    parts.borrowed(camera, "camera");
    parts.borrowed(playerController, "player controller");
    parts.borrowed(projectile, "projectile");
    // clear() deletes the background only while it has no parent.
    if (background && !background->parent)
        parts.owned(background, "background");
    else
        parts.borrowed(background, "background");
    parts.owned(extraNode, "extra node");
    parts.borrowed(timerBar, "timer bar");
}
