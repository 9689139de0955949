/*
 * Walks node trees downward with an explicit stack and upward along parent pointers, and ends even
 * where the links run in a circle. The downward walks remember the nodes they have met, while the
 * upward ones stop after a bounded number of steps. None of them changes the tree; only removeAll
 * alters what it is given.
 */
#include "engine/scene/SceneTree.h"

#include <unordered_set>
#include <utility>

#include "engine/scene/KVNode.h"

namespace scenetree {

void collectNodes(KVNode* top, std::vector<KVNode*>& out, std::unordered_set<const KVNode*>& seen,
                  HeldTemplates templates) {
    std::vector<KVNode*> stack{top};
    std::vector<HeldTemplate> held;
    while (!stack.empty()) {
        KVNode* n = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second) continue;
        out.push_back(n);
        // Pushed last to first, so the first child is popped first and the order stays pre-order.
        for (std::size_t i = n->childCount(); i-- > 0;) stack.push_back(n->childAt(i));
        if (templates == HeldTemplates::None) continue;
        held.clear();
        n->heldTemplates(held);
        // Pushed after the children, so a node's templates come out before them.
        for (const HeldTemplate& t : held)
            if (templates == HeldTemplates::All || t.owned) stack.push_back(t.node);
    }
}

std::vector<KVNode*> subtreeNodes(KVNode* top) {
    std::vector<KVNode*> out;
    std::unordered_set<const KVNode*> seen;
    collectNodes(top, out, seen);
    return out;
}

void removeAll(RWOrdered& list, const RWCollectable* p) {
    // Runs backwards, so a removal shifts only entries already checked.
    for (std::size_t i = list.entries(); i-- > 0;)
        if (list(i) == p) list.removeAt(i);
}

std::size_t depthOf(const KVNode* node, std::size_t limit) {
    std::size_t depth = 0;
    // Returns at most limit + 1: with limit 64, a chain of 100 gives 65, which tells the caller
    // the bound is passed.
    for (const KVNode* p = node; p && depth <= limit; p = p->parent) ++depth;
    return depth;
}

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

bool holds(const KVNode* holder, const KVNode* node) {
    std::size_t steps = 0;
    // A null node or holder gives false.
    for (const KVNode* p = node; p && steps <= KVNode::kMaxRunningDepth; p = p->parent, ++steps)
        if (p == holder) return true;
    return false;
}

}  // namespace scenetree
