// Walks over node trees that the scene, its content and its stored form share.
#pragma once

#include <unordered_set>
#include <vector>

class KVNode;

// Which templates that nodes hold (KVNode::heldTemplates) a walk counts as below them.
enum class HeldTemplates { None, All, OwnedOnly };

// Appends every node below (and including) top that seen does not hold yet to out, in pre-order,
// and adds it to seen; iterative, so a deep tree costs no deep recursion, and a node met twice is
// not walked again.
void collectNodes(KVNode* top, std::vector<KVNode*>& out, std::unordered_set<const KVNode*>& seen,
                  HeldTemplates templates = HeldTemplates::None);

// Every node of the subtree below (and including) top, each once, in pre-order (templates left out).
std::vector<KVNode*> subtreeNodes(KVNode* top);
