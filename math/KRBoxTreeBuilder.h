#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "math/KRBoundingBox.h"
#include "math/KRBoxTree.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// The temporary pointer tree a box tree is built through. Every node is reserved up front
// (2n - 1 for n triangles), so child addresses stay valid while the tree grows. Builds and
// flattening use explicit stacks: a degenerate, chain-shaped tree cannot exhaust the thread's
// stack.
class cKRBoxTreeBuilder {
public:
    struct sNode {
        Vector3f halfExtents;
        Vector3f centre;
        sNode* left = nullptr;
        sNode* right = nullptr;
        int32_t triangle = -1;  // -1 for an internal node
    };
    // A triangle's bounds and its leaf.
    struct sRecord {
        cKRBoundingBox bounds;
        sNode* leaf = nullptr;
    };

    // Reserves 2n - 1 nodes and makes the root.
    void Reset(uint32_t triangleCount);
    // A new leaf for the triangle with these bounds.
    sNode* AddLeaf(int32_t triangle, const cKRBoundingBox& bounds);
    // Builds the subtree of the root over all records (at least two).
    void BuildRoot(sRecord* records, uint32_t count);
    // Writes the tree under the root into out (count - 1 nodes for count leaves), numbered
    // depth-first, left child first.
    void Flatten(cKRBoxTree& out) const;
    int32_t GetNodeCount() const { return mNodeCount; }
    const sNode& GetNode(int32_t i) const { return mNodes[static_cast<size_t>(i)]; }

private:
    sNode* Allocate();
    // Box, split and partition of one node; returns the size of the front part.
    uint32_t SplitNode(sNode& node, sRecord* records, uint32_t count);

    int32_t mNodeCount = 0;
    std::vector<sNode, cKRSTLAllocator<sNode>> mNodes;
    // SplitNode's scratch, sized by BuildRoot for the root: the records behind the split
    // and those in front of it, each in front order.
    std::vector<uint32_t> mBehindFromFront;
    std::vector<uint32_t> mInFrontFromFront;
};
