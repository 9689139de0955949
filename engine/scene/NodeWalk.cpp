/*
 * Both walks run on an explicit stack, and the seen set the caller passes in decides which nodes
 * are new, so calls that share one set never gather a node twice.
 */
#include "engine/scene/NodeWalk.h"

#include <cstddef>

#include "engine/scene/KVNode.h"

void collectNodes(KVNode* top, std::vector<KVNode*>& out, std::unordered_set<const KVNode*>& seen,
                  HeldTemplates templates) {
    std::vector<KVNode*> stack{top};
    std::vector<HeldTemplate> held;
    while (!stack.empty()) {
        KVNode* n = stack.back();
        stack.pop_back();
        // Null children and a null top are dropped here, not before the push.
        if (!n || !seen.insert(n).second) continue;
        out.push_back(n);
        // Pushed last to first so that children A, B pop as A, B; templates are pushed after them
        // and so come out before the children.
        for (std::size_t i = n->childCount(); i-- > 0;) stack.push_back(n->childAt(i));
        if (templates == HeldTemplates::None) continue;
        held.clear();
        n->heldTemplates(held);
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
