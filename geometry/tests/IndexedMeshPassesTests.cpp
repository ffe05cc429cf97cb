// The passes that close an indexed mesh: material tuples, welding, deformation bits,
// face-group merge and range regrouping.
#include "geometry/builders/IndexedMeshPasses.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/IndexedMeshSupport.h"

#include <bit>

using namespace geomtest;
using namespace meshtest;

namespace {

using Ints = std::vector<int32_t>;

class MeshPassesTest : public GeometryFixture {};

// Two triangles sharing an edge: with equal texture coordinates at the shared corners
// they weld to four vertices, with different ones the shared positions stay twice.
TEST_F(MeshPassesTest, WeldingJoinsEqualCornersOnly) {
    const struct {
        Ints secondTexCoords;
        int32_t vertices;
        Ints positions;
    } cases[] = {{{2, 1, 3}, 4, {0, 1, 2, 3}}, {{0, 1, 3}, 5, {0, 1, 2, 2, 3}}};
    for (const auto& k : cases) {
        cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
        AddLine(mesh.Get(), 4);
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->AddTexCoords(4, uv, 0);
        mesh->SetGroupName("g");
        Polygon(mesh.Get(), {0, 1, 2}, {}, {0, 1, 2});
        Polygon(mesh.Get(), {2, 1, 3}, {}, k.secondTexCoords);
        mesh->EndMesh();
        const sMeshFaceGroup& g = mesh->GetMeshData().faceGroups[0];
        EXPECT_EQ(g.vertexCount, k.vertices);
        EXPECT_EQ(g.positionClass, k.positions);
        EXPECT_EQ(g.materialClass.size(), size_t(k.vertices));
        EXPECT_TRUE(g.texCoordIndices[0].empty());
    }
}

// Tuples sort by unsigned entries, so a vertex without set 1 (-1) comes after real
// indices; a set's entry for -1 is (0, 0), a colour's 0.
TEST_F(MeshPassesTest, TuplesWithoutAnEntrySortLast) {
    sIndexedMeshData m;
    m.texCoords[0] = {{0.5f, 0.5f}, {0.25f, 0.75f}};
    m.colours[1] = {0xAABBCCDDu};
    sMeshFaceGroup g;
    g.mask = 0x2 | 0x40;
    g.vertexCount = 3;
    g.positionClass = {0, 1, 2};
    g.texCoordIndices[0] = {-1, 1, 0};
    g.colourIndices[1] = {0, 0, -1};
    m.faceGroups = {g, sMeshFaceGroup{}};  // the second has no material bits: no tuples
    MeshUnifyMaterialTuples(m);
    EXPECT_EQ(m.materialTupleCount, 3u);
    // Sorted: (0, -1), (1, 0), (-1, 0).
    EXPECT_EQ(m.faceGroups[0].materialClass, (Ints{2, 1, 0}));
    EXPECT_TRUE(m.faceGroups[1].materialClass.empty());
    EXPECT_EQ(m.texCoords[0], (std::vector<sMeshTexCoord>{{0.5f, 0.5f}, {0.25f, 0.75f}, {0, 0}}));
    EXPECT_EQ(m.colours[1], (std::vector<uint32_t>{0, 0xAABBCCDDu, 0xAABBCCDDu}));
    EXPECT_TRUE(m.colours[0].empty());
}

// Just at a threshold sets no bit; one step above sets it. 1.0e-4 squared in single
// precision is exactly the squared-delta limit.
TEST_F(MeshPassesTest, DeformationBitsStartAboveTheThresholds) {
    const float limit = std::bit_cast<float>(0x38d1b717u);
    ASSERT_EQ(std::bit_cast<uint32_t>(limit * limit), 0x322bcc76u);
    const float above = std::nextafter(limit, 1.0f);
    const struct {
        float weight;
        float delta;  // x of the position delta and of the normal delta
        uint32_t bits;
    } cases[] = {{limit, limit, 0}, {above, limit, 0x80}, {0.0f, above, 0x300}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bits);
        sIndexedMeshData m;
        m.positions.resize(2);
        m.normals.resize(2);
        m.boneInfluences = {{{1}, {k.weight}}};
        sMeshMorphTarget t;
        t.positionIndices = {1};
        t.positionDeltas = {{k.delta, 0, 0}};
        t.normalIndices = {0};
        t.normalDeltas = t.positionDeltas;
        m.morphTargets = {t};
        sMeshFaceGroup g;
        g.mask = 0x1;
        g.vertexCount = 2;
        g.positionClass = {0, 1};
        g.surfaceClass = {0, 1};
        m.faceGroups = {g};
        MeshUpdateDeformationFlags(m);
        EXPECT_EQ(m.faceGroups[0].mask, 0x1u | k.bits);
    }
}

TEST_F(MeshPassesTest, FaceGroupsMergeAndSortByMask) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 4);
    mesh->AddNormal({0, 0, 1});
    mesh->SetGroupName("g");
    Polygon(mesh.Get(), {0, 1, 2}, {0});
    Polygon(mesh.Get(), {1, 2, 3});
    mesh->BeginMesh(true);  // new polygons start new face groups
    AddLine(mesh.Get(), 4);
    mesh->AddNormal({0, 0, 1});
    mesh->SetGroupName("g");
    Polygon(mesh.Get(), {0, 2, 3}, {0});
    ASSERT_EQ(mesh->GetMeshData().faceGroups.size(), 3u);
    mesh->EndMesh();
    const auto& groups = mesh->GetMeshData().faceGroups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].mask, 0x0u);
    EXPECT_EQ(groups[1].mask, 0x1u);
    EXPECT_EQ(groups[1].positionClass, (Ints{0, 1, 2, 4, 6, 7}));
    EXPECT_EQ(groups[1].surfaceClass, (Ints{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(groups[1].corners, (Ints{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh->GetMeshData().ranges,
              (std::vector<sMeshPrimitiveRange>{{0, 0, 0, 3}, {0, 1, 0, 6}}));
}

TEST_F(MeshPassesTest, MasksThreeThenOneComeOutOneThenThree) {
    sIndexedMeshData m;
    sMeshFaceGroup a, b;
    a.mask = 0x3;
    a.corners = {0, 0, 0};
    b.mask = 0x1;
    b.corners = {1, 1, 1};
    m.faceGroups = {a, b};
    m.ranges = {{0, 0, 0, 3}, {0, 1, 0, 3}};
    MeshMergeFaceGroups(m);
    EXPECT_EQ(m.faceGroups[0].mask, 0x1u);
    EXPECT_EQ(m.faceGroups[1].mask, 0x3u);
    EXPECT_EQ(m.ranges, (std::vector<sMeshPrimitiveRange>{{0, 1, 0, 3}, {0, 0, 0, 3}}));
}

TEST_F(MeshPassesTest, RangesABARegroupIntoOneAThenB) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 5);
    mesh->SetGroupName("a");
    Polygon(mesh.Get(), {0, 1, 2});
    mesh->SetGroupName("b");
    Polygon(mesh.Get(), {1, 2, 3});
    mesh->SetGroupName("a");
    Polygon(mesh.Get(), {2, 3, 4});
    EXPECT_EQ(mesh->GetMeshData().ranges.size(), 3u);
    mesh->EndMesh();
    const sIndexedMeshData& m = mesh->GetMeshData();
    EXPECT_EQ(m.ranges, (std::vector<sMeshPrimitiveRange>{{0, 0, 0, 6}, {1, 0, 6, 9}}));
    // Welded vertices are the positions 0-4; the "b" triangle moved to the end.
    EXPECT_EQ(m.faceGroups[0].corners, (Ints{0, 1, 2, 2, 3, 4, 1, 2, 3}));
}

}  // namespace
