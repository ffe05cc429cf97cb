#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// One node of a flat box tree: a box and two child codes. An even code c names node c / 2
// of the tree; an odd code names triangle (c - 1) / 2 of the mesh.
struct sKRBoxTreeNode {
    Vector3f halfExtents;
    Vector3f centre;
    int32_t left = 0;
    int32_t right = 0;
};
static_assert(sizeof(sKRBoxTreeNode) == 8 * sizeof(float));

inline bool KRIsTriangleCode(int32_t code) { return (code & 1) != 0; }
inline int32_t KRCodeTriangle(int32_t code) { return (code - 1) / 2; }
inline int32_t KRCodeNode(int32_t code) { return code / 2; }
inline int32_t KRTriangleCode(int32_t triangle) { return 2 * triangle + 1; }
inline int32_t KRNodeCode(int32_t node) { return 2 * node; }

// The bounding-box tree over a mesh's triangles, stored flat so that it copies as plain data.
// Node 0 is the root; a node's left child, when it is a node, directly follows it.
class cKRBoxTree {
public:
    virtual ~cKRBoxTree() = default;

    std::vector<sKRBoxTreeNode, cKRSTLAllocator<sKRBoxTreeNode>> nodes;
};
