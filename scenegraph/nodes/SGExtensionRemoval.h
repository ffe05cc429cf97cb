#pragma once
#include <cstdint>

class cICompositionTreeNode;
class cIObjectGraphNode;

// Takes every extension that supports the interface id off the node's list.
void RemoveExtensionsSupporting(uint32_t iid, cIObjectGraphNode* node);
// RemoveExtensionsSupporting on every node of the subtree (pre-order, the node first).
void RemoveExtensionsInSubtree(uint32_t iid, cICompositionTreeNode* node);
