// Walks over node trees that the scene content and its stored form share.
#pragma once

#include <vector>

class KVNode;

// Every node of the subtree below (and including) top, each once, in pre-order. Iterative, so a
// deep tree costs no deep recursion; a node met twice is not walked again.
std::vector<KVNode*> subtreeNodes(KVNode* top);
