#pragma once
#include <cstdint>

class cICompositionTreeNode;
struct cKRBoundingBox;

// Grows box by the world box of every finite shape reference node with geometry in the
// node's subtree (node included; a node below it with the prune bit set is skipped with
// its subtree, a negative bit prunes nothing), each seen from the frame node: placed
// through the inverse of the frame's world transform. Cameras frame subtrees with it.
void ExtendBoundInFrame(cKRBoundingBox* box, int32_t pruneBit, cICompositionTreeNode* frame,
                        cICompositionTreeNode* node);
