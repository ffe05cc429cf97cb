#pragma once
#include <cstdint>
#include <functional>

class cICompositionTreeNode;

// The walk of the node searches: the root, then pre-order every node below it in child
// order, except that a node (other than the root) whose mask bit pruneBit is set is
// skipped with its subtree; a negative prune bit skips nothing. The walk keeps its path
// on the heap (trees come from content files). It stops at the first node for which
// match answers true and answers that node; null when none does.
cICompositionTreeNode* SGFindInPrunedSubtree(cICompositionTreeNode* root, int32_t pruneBit,
                                             const std::function<bool(cICompositionTreeNode*)>& match);
