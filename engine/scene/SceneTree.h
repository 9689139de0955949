// Walks over the node tree that the scene content and its parts share: the nodes of a subtree, the
// depth of a node and the height of a subtree (both bounded, since damaged data may run in circles),
// and the removal of a node's entries from a list.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "kit/RWOrdered.h"

class KVNode;
class RWCollectable;

namespace scenetree {

// Which templates that nodes hold (KVNode::heldTemplates) a walk counts as below them.
enum class HeldTemplates { None, All, OwnedOnly };

// Appends every node below (and including) top that seen does not hold yet to out, in pre-order,
// and adds it to seen; iterative, so a deep tree costs no deep recursion, and a node met twice is
// not walked again.
void collectNodes(KVNode* top, std::vector<KVNode*>& out, std::unordered_set<const KVNode*>& seen,
                  HeldTemplates templates = HeldTemplates::None);

// Every node of the subtree below (and including) top, each once, in pre-order (templates left out).
std::vector<KVNode*> subtreeNodes(KVNode* top);

// Removes every identical entry of p from list.
void removeAll(RWOrdered& list, const RWCollectable* p);

// The level of node below the top of its tree (a node without parent is level 1); counting stops
// past limit, since the parent pointers of damaged data may run in a circle.
std::size_t depthOf(const KVNode* node, std::size_t limit);

// Levels of the tree below (and including) top, counting a template whose clones hang below its
// holder (a flock's creatures) one level below the holder; a template whose clones hang elsewhere (a
// rocket's explosions hang from the camera or the root, where addNode checks them) does not count.
// Counting stops past limit. Iterative, each node once.
std::size_t heightOf(const KVNode* top, std::size_t limit);

// True when holder is node or lies above it (checked as far as the running depth reaches).
bool holds(const KVNode* holder, const KVNode* node);

}  // namespace scenetree
