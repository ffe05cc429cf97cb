#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "math/KRBoxTree.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <string>
#include <vector>

// The collision form of a piece of geometry: vertices, 16-bit index triples (triangle i uses
// indices 3i, 3i+1, 3i+2) and the box tree over the triangles. Builders fill it and call
// BuildTree; after a later change the tree is stale until the next BuildTree.
class cKRTriangleMesh {
public:
    std::vector<Vector3f, cKRSTLAllocator<Vector3f>> vertices;
    std::vector<uint16_t, cKRSTLAllocator<uint16_t>> indices;
    cKRBoxTree tree;

    // Vertices get unspecified values (callers set each); new index entries are 0. The tree
    // is left as it was.
    void SetSize(uint32_t vertexCount, uint32_t triangleCount);
    // Only the low 16 bits of the index are used; false (nothing written) when that vertex
    // lies past the array.
    bool SetVertex(uint32_t index, const Vector3f& v);
    // False (nothing written) when the triangle lies past the array.
    bool SetTriangle(uint32_t triangle, uint16_t a, uint16_t b, uint16_t c);
    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(indices.size() / 3); }
    // The three corners of triangle i (which must exist, with valid indices).
    void GetTriangle(uint32_t triangle, Vector3f& a, Vector3f& b, Vector3f& c) const;

    // Rebuilds the tree from the current vertices and triangles. Refuses (tree emptied,
    // reason written when asked) a mesh without triangles or with an index naming a vertex
    // past the array, so the walks never read outside it.
    bool BuildTree(std::string* reason = nullptr);
};
