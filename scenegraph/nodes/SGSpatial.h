#pragma once
#include "scenegraph/nodes/SGNodeTypes.h"

class cICompositionTreeNode;

// The spatial upkeep of tree nodes: stale marks (mask bit 12) on whole subtrees, and
// partitioning requests (mask bit 13) at the scene the tree hangs under. Every walk here
// uses an explicit stack, so a tree of any depth is walked without recursion. Main
// thread only.

// The node itself, or the root (bone id 0) of the skeleton whose bone it is.
cICompositionTreeNode* SGFindSkeletonRoot(cICompositionTreeNode* node);
// Marks the node's skeleton stale unless the node is already stale.
void SGInvalidateSpatialData(cICompositionTreeNode* node);
// The node was put under a parent: its skeleton is marked stale and its bounded nodes are
// queued at the scene.
void SGAttachSubtree(cICompositionTreeNode* node);
// The node is leaving its parent: its bounded nodes are unqueued and leave their
// partitions.
void SGDetachSubtree(cICompositionTreeNode* node);
// Queues a bounded node at its scene once.
void SGRequestPartitioning(cICompositionTreeNode* node);
// Refreshes the cached world transforms of the node's stale subtree, skeleton by skeleton
// (a shape node gets its skeleton's bones once the whole skeleton is known). Not
// re-entrant: a call from inside an UpdateCachedSpatialData is refused and logged.
void SGUpdateSpatialData(cICompositionTreeNode* node);

// The rigid transform that applies first, then second. Inline: the refresh composes one
// per node.
inline cKRRigidTransform SGCompose(const cKRRigidTransform& first, const cKRRigidTransform& second) {
    cKRRigidTransform out = first;
    out.Compose(second);
    return out;
}
