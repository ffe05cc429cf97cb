/*
 * Stores a mesh's vertices and index triples and builds the box tree that overlap queries walk.
 * Sizing comes first, then the setters fill slots within those sizes, and BuildTree validates the
 * indices before reading any corner. A refused build leaves the tree empty, so no earlier tree
 * outlives it.
 */
#include "math/KRTriangleMesh.h"

#include "math/KRBoxTests.h"
#include "math/KRBoxTreeBuilder.h"
#include "framework/log/BQDebugMessage.h"

#include <utility>

namespace {

void SetReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// The first index naming a vertex past the array, as a reason; empty when all are valid.
bool CheckIndices(const cKRTriangleMesh& mesh, std::string* reason) {
    const size_t vertexCount = mesh.vertices.size();
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        if (mesh.indices[i] >= vertexCount) {
            // Three entries make a triangle, so a bad entry 7 is reported as triangle 2.
            SetReason(reason, "triangle " + std::to_string(i / 3) + " names vertex " + std::to_string(mesh.indices[i]) +
                                  " but the mesh has " + std::to_string(vertexCount) + " vertices");
            return false;
        }
    }
    return true;
}

}  // namespace

void cKRTriangleMesh::SetSize(uint32_t vertexCount, uint32_t triangleCount) {
    vertices.resize(vertexCount);
    indices.resize(3 * static_cast<size_t>(triangleCount), 0);
}

bool cKRTriangleMesh::SetVertex(uint32_t index, const Vector3f& v) {
    // Index 0x10002 therefore addresses slot 2, matching the 16-bit range of the stored indices.
    const uint32_t slot = index & 0xFFFFu;
    if (slot >= vertices.size()) return false;
    vertices[slot] = v;
    return true;
}

bool cKRTriangleMesh::SetTriangle(uint32_t triangle, uint16_t a, uint16_t b, uint16_t c) {
    const size_t first = 3 * static_cast<size_t>(triangle);
    // With two triangles there are 6 entries, so triangle 2 would need 9 and is refused. The
    // vertex numbers themselves are not checked until BuildTree.
    if (first + 3 > indices.size()) return false;
    indices[first] = a;
    indices[first + 1] = b;
    indices[first + 2] = c;
    return true;
}

void cKRTriangleMesh::GetTriangle(uint32_t triangle, Vector3f& a, Vector3f& b, Vector3f& c) const {
    const size_t first = 3 * static_cast<size_t>(triangle);
    a = vertices[indices[first]];
    b = vertices[indices[first + 1]];
    c = vertices[indices[first + 2]];
}

bool cKRTriangleMesh::BuildTree(std::string* reason) {
    const uint32_t n = GetTriangleCount();
    if (n == 0) {
        tree.nodes.clear();
        SetReason(reason, "the mesh has no triangles");
        return false;
    }
    // Must come before the loop below, since GetTriangle indexes the vertices unchecked.
    if (!CheckIndices(*this, reason)) {
        tree.nodes.clear();
        return false;
    }

    cKRBoxTreeBuilder builder;
    builder.Reset(n);
    std::vector<cKRBoxTreeBuilder::sRecord, cKRSTLAllocator<cKRBoxTreeBuilder::sRecord>> records(n);
    for (uint32_t i = 0; i < n; ++i) {
        Vector3f a, b, c;
        GetTriangle(i, a, b, c);
        records[i].bounds = KRGetTriangleBounds(a, b, c);
        records[i].leaf = builder.AddLeaf(static_cast<int32_t>(i), records[i].bounds);
    }
    if (n == 1) {
        const cKRBoxTreeBuilder::sNode& leaf = *records[0].leaf;
        // A lone triangle has no inner node, yet the walks start at one, so a single node is made
        // with triangle 0 as both children.
        tree.nodes.assign(1, sKRBoxTreeNode{leaf.halfExtents, leaf.centre, KRTriangleCode(0), KRTriangleCode(0)});
        return true;
    }
    builder.BuildRoot(records.data(), n);
    // A binary tree over n leaves has n - 1 inner nodes: 4 triangles give 7 builder nodes, and
    // room is made for just the 3 inner ones, as triangles are held as child codes.
    KR_ASSERT(builder.GetNodeCount() == static_cast<int32_t>(2 * n - 1));
    tree.nodes.resize(n - 1);
    builder.Flatten(tree);
    return true;
}
