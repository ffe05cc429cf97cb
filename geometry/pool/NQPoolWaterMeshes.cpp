/*
 * Builds the pool's flat geometry by feeding vertices, group names and polygons to builders
 * attached to a geometry node. The two surface makers wrap a height-following layer node and fix
 * its vertex order and count; the layer maker uses a plain node with an extra bounds builder. Each
 * one attaches its builders first, then adds all vertices before the polygons that index them,
 * between BeginMesh and EndMesh. A missing builder makes the maker give up the node and answer
 * null.
 */
#include "geometry/pool/NQPoolWaterMeshes.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "geometry/builders/BoundingVolumeBuilder.h"
#include "geometry/builders/IndexedMeshBuilder.h"
#include "geometry/node/GeometryNode.h"
#include "geometry/pool/NQPoolWaterLayerNode.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"

#include <string>

namespace {

constexpr char kNQPoolWaterMeshLog[] = "NQPoolWater";
constexpr int32_t kNQPoolWaterMeshLogError = 2;
// The bits must match what was added per vertex: the layers get no normals, so their mask leaves
// out 0x02.
constexpr uint32_t kNQPoolWaterMaskSurface = 0x01 | 0x02 | 0x04;  // position, normal, texture set 0
constexpr uint32_t kNQPoolWaterMaskLayer = 0x01 | 0x04;           // position, texture set 0
constexpr float kNQPoolWaterLayerDepth = 3.0f;
const Vector3f kNQPoolWaterUp{0, 0, 1};

void NQPoolWaterMeshRefused(const char* what) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kNQPoolWaterMeshLog, kNQPoolWaterMeshLogError, "pool water: %s not made (no builder of class 0x%08x)\n",
             what, cIndexedMeshBuilder::kCLSID);
}

// A builder of the class added to the node; its face (no reference of its own: the node
// holds the builder), or null.
void* NQPoolWaterAddBuilder(cIGeometryNode* node, uint32_t classId, uint32_t faceIID) {
    // The result must be cast to exactly the interface that faceIID names, because it travels as a
    // void pointer. It is usable only while the node lives.
    cKRAutoRef<cIGeometryBuilder> builder;
    if (!KRCreateInstance(classId, builder.Receive()) || !builder) return nullptr;
    void* face = nullptr;
    if (!builder->QueryInterface(faceIID, &face) || !face) return nullptr;
    // The node has to take the builder before the local references go, or the returned face would
    // point at a destroyed object.
    node->AddBuilder(builder);
    // The face's reference is the object's: dropped through the builder, the node keeps it.
    static_cast<cIKRUnknown*>(builder.Get())->Release();
    return face;
}

// The corner (i, r) with its normal and texture coordinate.
void NQPoolWaterAddCorner(cIIndexedMeshBuilder* mesh, float x, float y, float u, float v) {
    // Each corner adds one entry to every channel, which keeps positions, normals and texture
    // coordinates in step so that one index serves all three.
    mesh->AddPosition({x, y, 0});
    mesh->AddNormal(kNQPoolWaterUp);
    const float uv[2] = {u, v};
    mesh->AddTexCoord(uv, 0);
}

// Callers pass the corners counter-clockwise as seen from +z, the side the normals point to.
void NQPoolWaterTriangle(cIIndexedMeshBuilder* mesh, int32_t a, int32_t b, int32_t c) {
    mesh->BeginPolygon();
    for (int32_t index : {a, b, c}) mesh->AddIndex(kNQPoolWaterMaskSurface, index);
    mesh->EndPolygon();
}

cIIndexedMeshBuilder* NQPoolWaterSurfaceMesh(cIGeometryNode* node, const char* what) {
    auto* mesh = static_cast<cIIndexedMeshBuilder*>(
        NQPoolWaterAddBuilder(node, cIndexedMeshBuilder::kCLSID, cIIndexedMeshBuilder::kIID));
    if (!mesh) NQPoolWaterMeshRefused(what);
    return mesh;
}

}  // namespace

// The field must hold (across + 1) x (along + 1) heights, or the node draws the surface flat. Both
// cell counts must be above 0, since they divide the texture coordinates.
cKRAutoRef<cIGeometryNode> NQPoolWaterMakeGrid(cNQPoolWaterHeightField* heights, int32_t across, int32_t along,
                                               float cellSize) {
    cKRAutoRef<cIGeometryNode> node;
    node.Adopt(cNQPoolWaterLayerNode::Make(heights, cNQPoolWaterLayerNode::kGridMode));
    cIIndexedMeshBuilder* mesh = NQPoolWaterSurfaceMesh(node, "grid");
    if (!mesh) return {};
    mesh->BeginMesh(false);
    // Row by row with x fastest, as the grid rewrite counts. The texture's v runs from 1 at the
    // first row down to 0 at the last.
    for (int32_t r = 0; r <= along; ++r)
        for (int32_t i = 0; i <= across; ++i)
            NQPoolWaterAddCorner(mesh, float(i) * cellSize, float(r) * cellSize, float(i) / float(across),
                                 1.0f - float(r) / float(along));
    mesh->SetGroupName("subset0");
    const int32_t row = across + 1;
    for (int32_t r = 0; r < along; ++r) {
        for (int32_t i = 0; i < across; ++i) {
            // With 4 cells across, a row is 5 vertices; cell 2 of row 1 starts at v = 7 and gives
            // 7, 8, 12 and 12, 8, 13, which share the edge 8 to 12.
            const int32_t v = r * row + i;
            NQPoolWaterTriangle(mesh, v, v + 1, v + row);
            NQPoolWaterTriangle(mesh, v + row, v + 1, v + row + 1);
        }
    }
    mesh->EndMesh();
    return node;
}

cKRAutoRef<cIGeometryNode> NQPoolWaterMakeDiamondGrid(cNQPoolWaterHeightField* heights, int32_t across,
                                                      int32_t along, float cellSize) {
    cKRAutoRef<cIGeometryNode> node;
    node.Adopt(cNQPoolWaterLayerNode::Make(heights, cNQPoolWaterLayerNode::kDiamondMode));
    cIIndexedMeshBuilder* mesh = NQPoolWaterSurfaceMesh(node, "diamond grid");
    if (!mesh) return {};
    mesh->BeginMesh(false);
    // Half a cell in texture and world units. The centre subtracts halfV because v falls as y
    // grows.
    const float halfU = 0.5f / float(across), halfV = 0.5f / float(along), half = 0.5f * cellSize;
    for (int32_t r = 0; r <= along; ++r) {
        for (int32_t i = 0; i <= across; ++i) {
            const float x = float(i) * cellSize, y = float(r) * cellSize;
            const float u = float(i) / float(across), v = 1.0f - float(r) / float(along);
            NQPoolWaterAddCorner(mesh, x, y, u, v);
            // The same condition decides in the diamond rewrite whether a centre follows its
            // corner.
            if (i < across && r < along) NQPoolWaterAddCorner(mesh, x + half, y + half, u + halfU, v - halfV);
        }
    }
    mesh->SetGroupName("subset0");
    // Rows but the last hold 2 x across + 1 vertices: a corner and a centre per cell, then
    // the last corner.
    const int32_t row = 2 * across + 1;
    for (int32_t r = 0; r < along; ++r) {
        for (int32_t i = 0; i < across; ++i) {
            // a and b are the cell's corners on the near row, with c its centre between them in
            // the numbering; d and e are the corners on the far row.
            const int32_t a = r * row + 2 * i, c = a + 1, b = a + 2;
            // The final row has no centres, so its corners are 1 apart instead of 2. With 4 x 2
            // cells, row is 9: cell 1 of row 0 has d = 11 and e = 13, cell 1 of row 1 has d = 19
            // and e = 20.
            const int32_t d = (r + 1) * row + (r + 1 == along ? i : 2 * i);
            const int32_t e = d + (r + 1 == along ? 1 : 2);
            NQPoolWaterTriangle(mesh, d, a, c);
            NQPoolWaterTriangle(mesh, c, a, b);
            NQPoolWaterTriangle(mesh, b, e, c);
            NQPoolWaterTriangle(mesh, c, e, d);
        }
    }
    mesh->EndMesh();
    return node;
}

cKRAutoRef<cIGeometryNode> NQPoolWaterMakeLayers(int32_t layers, int32_t across, int32_t along, float cellSize) {
    cKRAutoRef<cIGeometryNode> node;
    if (!KRCreateInstance(cGeometryNode::kCLSID, node.Receive()) || !node) {
        NQPoolWaterMeshRefused("layers");
        return {};
    }
    auto* mesh = static_cast<cIIndexedMeshBuilder*>(
        NQPoolWaterAddBuilder(node, cIndexedMeshBuilder::kCLSID, cIIndexedMeshBuilder::kIID));
    auto* bounds = static_cast<cIBoundingVolumeBuilder*>(
        NQPoolWaterAddBuilder(node, cBoundingVolumeBuilder::kCLSID, cIBoundingVolumeBuilder::kIID));
    if (!mesh || !bounds) {
        NQPoolWaterMeshRefused("layers");
        return {};
    }
    // The first layer lies at z = 0, so the deeper ones do not stretch the bounds downwards.
    bounds->SetListedGroupsOnly(true);
    bounds->AddGroupName("layer_0");
    mesh->BeginMesh(false);
    // Dividing by one more than the count keeps the last layer above the full depth: 4 layers are
    // 0.6 apart, at 0, -0.6, -1.2 and -1.8.
    const float spacing = kNQPoolWaterLayerDepth / float(layers + 1);
    const float w = float(across) * cellSize, d = float(along) * cellSize;
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int32_t i = 0; i < layers; ++i) {
        const float z = -float(i) * spacing;
        const Vector3f corners[4] = {{0, 0, z}, {w, 0, z}, {0, d, z}, {w, d, z}};
        mesh->AddPositions(4, corners);
        mesh->AddTexCoords(4, uv, 0);
    }
    // The corners are stored row by row, so the last two swap places to walk round the quad's
    // edge; 0, 1, 2, 3 would cross itself.
    const int32_t quad[4] = {0, 1, 3, 2};
    for (int32_t i = 0; i < layers; ++i) {
        mesh->SetGroupName(("layer_" + std::to_string(i)).c_str());
        mesh->BeginPolygon();
        // The final argument shifts the four indices to the layer's own corners: layer 2 uses 8,
        // 9, 11, 10.
        mesh->AddIndices(kNQPoolWaterMaskLayer, 4, quad, 4 * i);
        mesh->EndPolygon();
    }
    mesh->EndMesh();
    return node;
}
