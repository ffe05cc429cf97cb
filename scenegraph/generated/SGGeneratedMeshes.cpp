/*
 * Builds rectangles, boxes, spheres and grids as geometry nodes by feeding vertices and polygons
 * to an indexed-mesh builder attached to the node. The creators share one path: sizes are checked
 * where there are limits, StartMesh makes the node and opens the mesh, the shape is fed in, and
 * FinishMesh closes the mesh and hands the node over. Until then the node belongs to a local
 * sMeshStart, so an early return releases it with its builders. GetRelativeTransform stands apart
 * and only combines two world placements.
 */
#include "scenegraph/generated/SGGeneratedMeshes.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"
#include "scenegraph/api/ITangentSpaceBuilder.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr char kMeshLogGroup[] = "KRSceneGraph";
constexpr int32_t kMeshLogError = 2;
// The largest vertex count the container's 16-bit indices reach.
constexpr int64_t kMeshMaxVertices = 65536;
constexpr float kMeshTwoPi = 6.2831855f;
// The mask bits choose which attributes an AddIndex call applies to, so one number can serve
// position, normal and texture coordinate when these were added in step.
constexpr uint32_t kMeshMaskPosition = 0x01;
constexpr uint32_t kMeshMaskNormal = 0x02;
constexpr uint32_t kMeshMaskTexture0 = 0x04;
constexpr uint32_t kMeshCompactorCLSID = 0xdcdda078;
constexpr uint32_t kMeshBoundingVolumeCLSID = 0x1cfeceb8;
constexpr uint32_t kMeshDeformationsCLSID = 0x5ce7e026;
// Corner numbers are bit patterns: bit 0 is x, bit 1 is y, bit 2 is z, and a set bit means the
// maximum. Face 0 lists 1, 3, 7, 5, which all have bit 0 set, so it is the x maximum side and
// matches normal 0. The corners run counter-clockwise seen from outside, and the rows must stay in
// the order of kMeshBoxNormals.
constexpr int32_t kMeshBoxFaces[6][4] = {{1, 3, 7, 5}, {2, 0, 4, 6}, {3, 2, 6, 7}, {0, 1, 5, 4}, {4, 5, 7, 6}, {2, 3, 1, 0}};
constexpr Vector3f kMeshBoxNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Logs and answers null, so that a creator can refuse in one return statement. The value is the
// number that caused it, or 0 when there is none.
cIGeometryNode* RefuseMesh(const char* what, const char* reason, int64_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kMeshLogGroup, kMeshLogError, "%s not made: %s (%lld)\n", what, reason, static_cast<long long>(value));
    return nullptr;
}

// A builder made by class id and added to the node (which holds it from then on).
bool AddMeshBuilder(cIGeometryNode* node, uint32_t classId, void** face, uint32_t faceIID) {
    cKRAutoRef<cIGeometryBuilder> builder;
    if (!KRCreateInstance(classId, builder.Receive()) || !builder) return false;
    node->AddBuilder(builder);
    // A null face is for builders that need no further input, such as the extra ones of the grid.
    if (!face) return true;
    if (!builder->QueryInterface(faceIID, face) || !*face) return false;
    // The node's reference keeps the builder: the face is used without one of its own.
    static_cast<cIKRUnknown*>(builder.Get())->Release();
    return true;
}

// The node with its mesh builder; false (nothing kept) when either cannot be made.
struct sMeshStart {
    cKRAutoRef<cIGeometryNode> node;
    // Borrowed: valid only while node lives, and never released through this pointer.
    cIIndexedMeshBuilder* mesh = nullptr;
};

bool StartMesh(sMeshStart* start) {
    if (!KRCreateInstance(kGeometryNodeCLSID, start->node.Receive()) || !start->node) return false;
    void* face = nullptr;
    if (!AddMeshBuilder(start->node.Get(), kIndexedMeshBuilderCLSID, &face, cIIndexedMeshBuilder::kIID)) return false;
    start->mesh = static_cast<cIIndexedMeshBuilder*>(face);
    start->mesh->BeginMesh(false);
    return true;
}

cIGeometryNode* FinishMesh(sMeshStart& start) {
    // Closes what StartMesh opened, so all vertices and polygons must have been fed by now. Detach
    // then passes the node's reference to the caller, so that the destructor of start does not
    // drop it.
    start.mesh->EndMesh();
    return start.node.Detach();
}

void MeshPolygon(cIIndexedMeshBuilder* mesh, uint32_t mask, std::initializer_list<int32_t> indices) {
    mesh->BeginPolygon();
    for (int32_t index : indices) mesh->AddIndex(mask, index);
    mesh->EndPolygon();
}

}  // namespace

cIGeometryNode* CreateRectGeometryNode(float h, float y, float s, float tu, float tv) {
    sMeshStart start;
    if (!StartMesh(&start)) return RefuseMesh("rectangle", "no geometry node or mesh builder", 0);
    cIIndexedMeshBuilder* mesh = start.mesh;
    for (const Vector3f& p : {Vector3f{-h, y, -h}, Vector3f{h, y, -h}, Vector3f{h, y, h}, Vector3f{-h, y, h}})
        mesh->AddPosition(p);
    // In corner order, with v falling as z rises. For s = 0.5, tu = 1 and tv = 0, the first corner
    // gets (0.5, 0.5) and the third, diagonally opposite, gets (1, 0).
    const float uv[4][2] = {{tu * s, (tv + 1) * s}, {(tu + 1) * s, (tv + 1) * s}, {(tu + 1) * s, tv * s}, {tu * s, tv * s}};
    for (const auto& coordinate : uv) mesh->AddTexCoord(coordinate, 0);
    mesh->SetGroupName("layer");
    MeshPolygon(mesh, kMeshMaskPosition | kMeshMaskTexture0, {0, 1, 2, 3});
    return FinishMesh(start);
}

cIGeometryNode* CreateBoxGeometryNode(const Vector3f& minimum, const Vector3f& maximum) {
    sMeshStart start;
    if (!StartMesh(&start)) return RefuseMesh("box", "no geometry node or mesh builder", 0);
    cIIndexedMeshBuilder* mesh = start.mesh;
    // The bits of k pick the corner as kMeshBoxFaces expects: k = 5 is binary 101, so maximum x,
    // minimum y, maximum z.
    for (int32_t k = 0; k < 8; ++k)
        mesh->AddPosition({(k & 1) ? maximum.x : minimum.x, (k & 2) ? maximum.y : minimum.y,
                           (k & 4) ? maximum.z : minimum.z});
    for (const Vector3f& normal : kMeshBoxNormals) mesh->AddNormal(normal);
    mesh->SetGroupName("subset0");
    for (int32_t face = 0; face < 6; ++face) {
        mesh->BeginPolygon();
        // One normal index for the whole quad: eight positions and six normals are enough, because
        // they are indexed separately.
        mesh->AddNormalIndex(face);
        mesh->AddPositionIndices(4, kMeshBoxFaces[face], 0);
        mesh->EndPolygon();
    }
    return FinishMesh(start);
}

cIGeometryNode* CreateSphereGeometryNode(float radius, int32_t segments, const char* subset, bool tangents) {
    if (segments < 2) return RefuseMesh("sphere", "fewer than 2 segments", segments);
    const int64_t bands = segments / 2;
    // Counted in 64 bits so that a huge segment count cannot overflow before it is refused. 361
    // segments give 181 x 362 = 65522 vertices and pass; 362 give 182 x 363 = 66066 and are
    // refused.
    if ((bands + 1) * (int64_t(segments) + 1) > kMeshMaxVertices)
        return RefuseMesh("sphere", "more vertices than 16-bit indices reach", (bands + 1) * (int64_t(segments) + 1));
    sMeshStart start;
    if (!StartMesh(&start)) return RefuseMesh("sphere", "no geometry node or mesh builder", 0);
    if (tangents) {
        void* face = nullptr;
        if (!AddMeshBuilder(start.node.Get(), kTangentSpaceBuilderCLSID, &face, cITangentSpaceBuilder::kIID))
            return RefuseMesh("sphere", "no tangent-space builder", 0);
        // The tangent builder must be given the same group name as the mesh below, with null
        // turned into the empty name in both places.
        static_cast<cITangentSpaceBuilder*>(face)->AddGroupName(subset ? subset : "");
    }
    cIIndexedMeshBuilder* mesh = start.mesh;
    mesh->SetGroupName(subset ? subset : "");
    const int32_t n = segments;
    for (int32_t i = 0; i <= n / 2; ++i) {
        const float a = kMeshTwoPi * float(i) / float(n);
        // Runs to n inclusive: the last vertex of a ring repeats the place of the first but has u
        // = 1 instead of 0, so the texture does not run backwards across the seam.
        for (int32_t j = 0; j <= n; ++j) {
            const float b = kMeshTwoPi * float(j) / float(n);
            // A unit vector, so it serves as the normal and, scaled by the radius, as the
            // position. With 8 segments, a goes from 0 to 180 degrees in 45 degree steps over five
            // rings.
            const Vector3f normal{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
            mesh->AddPosition(normal * radius);
            mesh->AddNormal(normal);
            const float uv[2] = {float(j) / float(n), 2.0f * float(i) / float(n)};
            mesh->AddTexCoord(uv, 0);
        }
    }
    const int32_t last = n / 2 - 1;
    for (int32_t i = 0; i <= last; ++i) {
        // First vertex of the upper and lower ring of this band, n + 1 apart because of the
        // repeated seam vertex.
        const int32_t s0 = i * (n + 1), s1 = (i + 1) * (n + 1);
        for (int32_t j = 0; j < n; ++j) {
            mesh->BeginPolygon();
            const uint32_t mask = kMeshMaskPosition | kMeshMaskNormal | kMeshMaskTexture0;
            mesh->AddIndex(mask, s0 + j);
            mesh->AddIndex(mask, s1 + j);
            // A ring at a pole is a single point, so its second corner is left out and the quad
            // becomes a triangle. With 8 segments, bands 0 and 3 are triangles and bands 1 and 2
            // are quads.
            if (i != last) mesh->AddIndex(mask, s1 + j + 1);
            if (i != 0) mesh->AddIndex(mask, s0 + j + 1);
            mesh->EndPolygon();
        }
    }
    return FinishMesh(start);
}

cIGeometryNode* CreateGridGeometryNode(int32_t columns, int32_t rows, int32_t bumpCount, bool perVertexNormals,
                                       bool normalised, bool centred, uint32_t split) {
    if (columns < 2 || rows < 2) return RefuseMesh("grid", "fewer than 2 columns or rows", columns < 2 ? columns : rows);
    if (bumpCount > 0) return RefuseMesh("grid", "bumps are not made", bumpCount);
    // Widened before multiplying, so the product cannot overflow. 256 x 256 = 65536 just fits,
    // while 257 x 256 is refused.
    if (int64_t(columns) * rows > kMeshMaxVertices)
        return RefuseMesh("grid", "more vertices than 16-bit indices reach", int64_t(columns) * rows);
    if (split > kGridSplitAlternate) return RefuseMesh("grid", "unknown split mode", split);
    sMeshStart start;
    if (!StartMesh(&start)) return RefuseMesh("grid", "no geometry node or mesh builder", 0);
    for (uint32_t classId : {kMeshCompactorCLSID, kMeshBoundingVolumeCLSID, kMeshDeformationsCLSID})
        if (!AddMeshBuilder(start.node.Get(), classId, nullptr, 0)) return RefuseMesh("grid", "a builder cannot be made", classId);
    cIIndexedMeshBuilder* mesh = start.mesh;
    const int32_t a = columns, b = rows;
    const float sx = normalised ? float(a - 1) : 1.0f, sy = normalised ? float(b - 1) : 1.0f;
    // The offset is subtracted after the division, so it is in final units. For 5 columns, x runs
    // 0 to 4 plain, -2 to 2 centred, 0 to 1 normalised, and -0.5 to 0.5 with both.
    const float ox = !centred ? 0.0f : normalised ? 0.5f : float(a - 1) * 0.5f;
    const float oy = !centred ? 0.0f : normalised ? 0.5f : float(b - 1) * 0.5f;
    for (int32_t i = 0; i < b; ++i) {
        for (int32_t j = 0; j < a; ++j) {
            mesh->AddPosition({float(j) / sx - ox, float(i) / sy - oy, 0.0f});
            mesh->AddNormal({0, 0, 1});
            // v is turned over: row 0 has v = 1 and the last row v = 0. The check for at least 2
            // columns and rows keeps both divisors above zero.
            const float uv[2] = {float(j) / float(a - 1), 1.0f - float(i) / float(b - 1)};
            mesh->AddTexCoord(uv, 0);
        }
    }
    mesh->SetGroupName("subset0");
    const uint32_t mask = perVertexNormals ? (kMeshMaskPosition | kMeshMaskNormal | kMeshMaskTexture0)
                                           : (kMeshMaskPosition | kMeshMaskTexture0);
    const auto Add = [&](std::initializer_list<int32_t> indices) {
        mesh->BeginPolygon();
        // Without per-vertex normals, the polygon refers to normal 0, which has the same direction
        // as all the others.
        if (!perVertexNormals) mesh->AddNormalIndex(0);
        for (int32_t index : indices) mesh->AddIndex(mask, index);
        mesh->EndPolygon();
    };
    for (int32_t i = 0; i < b - 1; ++i) {
        for (int32_t j = 0; j < a - 1; ++j) {
            // The cell's corners going round, A and B on row i, C and D on the next. With 4
            // columns, cell i = 1, j = 2 has A = 6, B = 7, C = 11, D = 10. All polygons below keep
            // this turning direction.
            const int32_t A = i * a + j, B = A + 1, C = A + a + 1, D = A + a;
            // Alternating takes the parity of row and column, like a chessboard: cell (0, 0) gives
            // mode 1, cut from B to D, and cell (0, 1) gives mode 2, cut from A to C.
            const uint32_t mode = split == kGridSplitAlternate ? 1 + ((uint32_t(i) ^ uint32_t(j)) & 1u) : split;
            if (mode == kGridSplitQuad) {
                Add({A, B, C, D});
            } else if (mode == kGridSplitBD) {
                Add({A, B, D});
                Add({D, B, C});
            } else {
                Add({A, B, C});
                Add({C, D, A});
            }
        }
    }
    return FinishMesh(start);
}

cKRRigidTransform* GetRelativeTransform(cKRRigidTransform* out, cICompositionTreeNode* node,
                                        cICompositionTreeNode* reference) {
    if (!out) return out;
    *out = cKRRigidTransform{};
    // With either node missing, the identity set above is the answer.
    if (!node || !reference) return out;
    cKRRigidTransform world, referenceWorld;
    node->GetWorldRigidTransform(&world);
    reference->GetWorldRigidTransform(&referenceWorld);
    // Inverts the local copy, so the reference node itself is not touched.
    referenceWorld.Invert();
    cKRRigidTransform::ComposeInto(*out, world, referenceWorld);
    return out;
}
