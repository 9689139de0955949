#include "engine/scene/KVWorker.h"

#include <cstdint>
#include <utility>

#include "engine/scene/FlockStarts.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/SceneRoles.h"
#include "engine/scene/SceneTree.h"

using scenetree::depthOf;
using scenetree::heightOf;
using scenetree::removeAll;
using scenetree::subtreeNodes;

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

void KVWorker::mergeAlphaTested(int keep) {
    if (keep != 0) return;
    for (std::size_t i = 0; i < alphaTestedObjects.entries(); ++i) blendedObjects.insert(alphaTestedObjects(i));
    alphaTestedObjects.clear();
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
