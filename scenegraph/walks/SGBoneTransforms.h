#pragma once
#include <cstdint>

class cICompositionTreeNode;
struct cKRRigidTransform;

// Fills a bone table from a skeleton: the node's entry (its bone id, when that is a
// bone and below size) becomes transform; each child that is a bone other than a
// skeleton root (bone id 0) gets its local transform applied before transform and is
// filled the same way. The walk keeps its path on the heap: any depth is safe.
void FillBoneTransforms(cKRRigidTransform* table, uint32_t size, cICompositionTreeNode* node,
                        const cKRRigidTransform& transform);
// Translations within 0.01 and rotations within 0.0001 of |dot| = 1, so q and -q agree.
bool RigidTransformsNearlyEqual(const cKRRigidTransform& a, const cKRRigidTransform& b);
