#include "engine/scene/NodeWalk.h"

#include <cstddef>
#include <unordered_set>

#include "engine/scene/KVNode.h"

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
