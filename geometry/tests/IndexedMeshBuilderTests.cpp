// The indexed mesh's construction: polygons into face groups and ranges, colours,
// placement of positions, normals and morph deltas, closing, and what it writes into a
// container.
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/IndexedMeshSupport.h"

#include <cmath>

using namespace geomtest;
using namespace meshtest;

namespace {

// Feeds a mesh builder with positions, normals, colours, morphs and polygons, and checks its data
// while it is open, after closing and once written into a container. A group name has to be set
// before the polygons it covers, and indices go between BeginPolygon and EndPolygon. EndMesh then
// welds equal vertices, drops empty or unnamed ranges and ends the last one, after which
// BuildGeometry can write the container. BeginMesh opens the mesh again, keeping the old data when
// given true and starting afresh when given false.
class IndexedMeshTest : public GeometryFixture {};

using Ints = std::vector<int32_t>;

TEST_F(IndexedMeshTest, PolygonsFillFaceGroupsAndRanges) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 5);
    mesh->AddNormal({0, 0, 1});
    mesh->AddNormal({0, 1, 0});
    mesh->SetGroupName("a");
    Polygon(mesh.Get(), {0, 1});                 // fewer than three corners: vertices, no triangles
    Polygon(mesh.Get(), {0, 1, 2, 3}, {1});      // one normal index for every corner
    Polygon(mesh.Get(), {1, 2, 3}, {0, 1, 0});   // the same combination: the same face group
    mesh->SetGroupName("b");
    Polygon(mesh.Get(), {2, 3, 4}, {0, 0, 1});   // a new name closes the range
    const sIndexedMeshData& m = mesh->GetMeshData();
    ASSERT_EQ(m.faceGroups.size(), 2u);
    // A polygon that brings positions alone has mask 0, so it cannot share a face group with those
    // that carry normals.
    EXPECT_EQ(m.faceGroups[0].mask, 0u);
    EXPECT_EQ(m.faceGroups[0].vertexCount, 2);
    EXPECT_TRUE(m.faceGroups[0].corners.empty());
    const sMeshFaceGroup& g = m.faceGroups[1];
    EXPECT_EQ(g.mask, nMeshMask::kNormals);
    // One entry for each corner as it was added: four for the quad, then three for each triangle,
    // with repeats still in place.
    EXPECT_EQ(g.positionClass, (Ints{0, 1, 2, 3, 1, 2, 3, 2, 3, 4}));
    // The quad's single normal index 1 is spread over its four corners; the triangles keep the
    // indices they were given.
    EXPECT_EQ(g.surfaceClass, (Ints{1, 1, 1, 1, 0, 1, 0, 0, 0, 1}));
    // Polygons are cut into fans from their first corner, so the quad gives 0 1 2 and 0 2 3.
    // Corners number the face group's vertices, so the next polygon starts at 4 and the last at 7.
    EXPECT_EQ(g.corners, (Ints{0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Each range reads as name, face group, first corner and end. "a" covers corners 0 to 9 of
    // face group 1, which is 6 from the quad and 3 from the triangle. The end of -1 marks the
    // range that is still open.
    EXPECT_EQ(m.ranges, (std::vector<sMeshPrimitiveRange>{{0, 0, 0, 0}, {0, 1, 0, 9}, {1, 1, 9, -1}}));
    EXPECT_TRUE(mesh->IsMeshOpen());
    mesh->EndMesh();
    EXPECT_FALSE(mesh->IsMeshOpen());
    // Welding: one vertex per (position, normal) pair; the range "b" follows "a".
    const sMeshFaceGroup& closed = mesh->GetMeshData().faceGroups[1];
    // Ten vertices become eight: the pairs (2, 1) and (3, 0) each occurred twice. The rest are
    // sorted by position and then by normal, so position 1 comes with normal 0 before normal 1.
    EXPECT_EQ(closed.positionClass, (Ints{0, 1, 1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(closed.surfaceClass, (Ints{1, 0, 1, 0, 1, 0, 1, 1}));
    EXPECT_EQ(mesh->GetMeshData().ranges,
              (std::vector<sMeshPrimitiveRange>{{0, 1, 0, 9}, {1, 1, 9, 12}}));
}

// Texture and colour sets take the single index for every corner too; bases number what
// a second BeginMesh adds from 0.
TEST_F(IndexedMeshTest, SingleEntriesAndBases) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 3);
    const float uv[] = {0.5f, 0.25f};
    mesh->AddTexCoord(uv, 2);
    mesh->SetGroupName("g");
    mesh->BeginPolygon();
    mesh->AddIndices(0x01, 3, Ints{0, 1, 2}.data(), 0);
    // One index for set 2, given after three positions; it has to end up on all three corners.
    mesh->AddTexCoordIndex(0, 2);
    mesh->EndPolygon();
    EXPECT_EQ(mesh->GetMeshData().faceGroups[0].mask, 0x8u);
    EXPECT_EQ(mesh->GetMeshData().faceGroups[0].texCoordIndices[2], (Ints{0, 0, 0}));
    mesh->EndMesh();
    mesh->BeginMesh(true);
    // The old positions are still stored, but the count seen by the caller starts again from 0.
    EXPECT_EQ(mesh->GetPositionCount(), 0);
    AddLine(mesh.Get(), 3);
    EXPECT_EQ(mesh->GetPositionCount(), 3);
    mesh->BeginPolygon();
    mesh->AddIndices(0x01, 3, Ints{0, 1, 2}.data(), 0);
    mesh->EndPolygon();
    // Indices 0, 1, 2 of the second round are moved past the three positions kept from the first.
    // This polygon has no texture indices, so it lands in a face group of its own at the back.
    EXPECT_EQ(mesh->GetMeshData().faceGroups.back().positionClass, (Ints{3, 4, 5}));
    // The kept face group had its material indices turned back into texture indices.
    EXPECT_EQ(mesh->GetMeshData().faceGroups[0].texCoordIndices[2], (Ints{0, 0, 0}));
    EXPECT_TRUE(mesh->GetMeshData().faceGroups[0].materialClass.empty());
}

// The value is multiplied by 256, rounded and held to 0 to 255: 0.5 gives 128, and 1.0 gives 256,
// which is cut to 255. Ties go to the even number, so 1.5 and 2.5 both become 2. NaN gives 0.
TEST_F(IndexedMeshTest, ColoursPackNearestOf256Clamped) {
    const struct {
        float value;
        uint32_t byte;
    } cases[] = {{1.0f, 255}, {0.5f, 128}, {-0.25f, 0}, {2.0f, 255}, {0.0f, 0},
                 {0.25f, 64}, {1.5f / 256, 2}, {2.5f / 256, 2}, {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const float rgba[] = {c.value, 0.0f, 0.0f, 0.0f};
        EXPECT_EQ(cIndexedMeshBuilder::PackColour(rgba), c.byte << 24);
    }
    const float order[] = {1.0f / 256, 2.0f / 256, 3.0f / 256, 4.0f / 256};
    // The first component takes the highest byte and the fourth the lowest.
    EXPECT_EQ(cIndexedMeshBuilder::PackColour(order), 0x01020304u);
}

// Positions get the whole placement, normals its inverse transpose normalised, position
// deltas its 3x3 part only.
TEST_F(IndexedMeshTest, PlacementOfPositionsNormalsAndDeltas) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    cKRTransform placement;
    placement.flags = cKRTransform::kAll;
    placement.matrix = Matrix3f::Identity();
    placement.matrix.At(0, 0) = 2.0f;  // stretch x
    placement.translation = {10, 0, 0};
    mesh->SetPlacement(placement);
    mesh->AddPosition({1, 1, 1});
    mesh->AddNormal({1, 0, 1});
    mesh->SetMorphTargetCount(1);
    mesh->AddPositionMorphDelta(0, 0, {1, 0, 0});
    // Takes the morphed position itself rather than a difference. Placed, it is (14, 1, 1), and
    // less the placed base (12, 1, 1) that leaves (2, 0, 0), the same as the delta added above.
    mesh->AddPositionMorph(0, 0, {2, 1, 1});
    const Vector3f deltas[] = {{0, 0, 3}};
    mesh->AddNormalMorphDelta(0, 0, {2, 0, 0});
    const sIndexedMeshData& m = mesh->GetMeshData();
    // x is stretched and then moved: 1 * 2 + 10 = 12.
    EXPECT_EQ(m.positions[0], (Vector3f{12, 1, 1}));
    // The inverse transpose halves x, so (1, 0, 1) becomes (0.5, 0, 1). Its length is the root of
    // 0.25 + 1, by which both components are divided.
    const float s = 1.0f / std::sqrt(1.25f);
    EXPECT_NEAR(m.normals[0].x, 0.5f * s, 1e-6f);
    EXPECT_NEAR(m.normals[0].z, s, 1e-6f);
    EXPECT_EQ(m.morphTargets[0].positionDeltas, (std::vector<Vector3f>{{2, 0, 0}, {2, 0, 0}}));
    // Normal deltas go through the normals' matrix, so x is halved here, where a position delta's
    // x is doubled.
    EXPECT_EQ(m.morphTargets[0].normalDeltas, (std::vector<Vector3f>{{1, 0, 0}}));
    const int32_t vertices[] = {0};
    mesh->SetPositionMorphDeltas(0, 1, deltas, vertices);
    // Setting replaces the two deltas added before. The placement does not stretch z, so the 3 is
    // unchanged.
    EXPECT_EQ(m.morphTargets[0].positionDeltas, (std::vector<Vector3f>{{0, 0, 3}}));
    // A singular placement gives a zero normal matrix, so normals stay zero, not NaN.
    placement.matrix.At(0, 0) = 0.0f;
    mesh->SetPlacement(placement);
    mesh->AddNormal({1, 0, 0});
    EXPECT_EQ(m.normals[1], (Vector3f{}));
}

TEST_F(IndexedMeshTest, GroupNamesIgnoreCaseAndUnnamedPolygonsAreDropped) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 3);
    Polygon(mesh.Get(), {0, 1, 2});  // no name yet: dropped when the mesh closes
    mesh->SetGroupName("Body");
    // Finds the existing name instead of adding one, and the first spelling stays.
    mesh->SetGroupName("BODY");
    Polygon(mesh.Get(), {2, 1, 0});
    EXPECT_EQ(mesh->GetMeshData().groupNames, (std::vector<std::string>{"Body"}));
    mesh->EndMesh();
    const sIndexedMeshData& m = mesh->GetMeshData();
    ASSERT_EQ(m.ranges.size(), 1u);
    // The dropped polygon's corners are gone too, so the kept range starts at corner 0.
    EXPECT_EQ(m.ranges[0], (sMeshPrimitiveRange{0, 0, 0, 3}));
    // Welding sorts the vertices by position, so the polygon given as 2, 1, 0 now refers to them
    // in falling order and keeps its winding.
    EXPECT_EQ(m.faceGroups[0].corners, (Ints{2, 1, 0}));
}

// The place in the result is the element's index in the container, which the tests below use when
// they compare lists of element numbers.
std::vector<sGeometryElementInfo> Elements(cIGeometryDataContainer* c) {
    std::vector<sGeometryElementInfo> out(c->GetVertexElementCount());
    for (uint32_t e = 0; e < out.size(); ++e) c->GetVertexElement(&out[e], e);
    return out;
}

TEST_F(IndexedMeshTest, EmptyClosedMeshWritesTheEightBaseElements) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    mesh->EndMesh();
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
    const auto elements = Elements(c.Get());
    const uint32_t ids[] = {nGeometryElement::kPosition, nGeometryElement::kNormal,   nGeometryElement::kTexCoord,
                            nGeometryElement::kTexCoord, nGeometryElement::kTexCoord, nGeometryElement::kTexCoord,
                            nGeometryElement::kColour,   nGeometryElement::kColour};
    // Read together with ids: position, normal, four texture coordinate sets and two colour sets.
    const uint32_t usages[] = {0, 0, 0, 1, 2, 3, 0, 1};
    ASSERT_EQ(elements.size(), 8u);
    for (uint32_t e = 0; e < 8; ++e) {
        EXPECT_EQ(elements[e].id, ids[e]);
        EXPECT_EQ(elements[e].usageIndex, usages[e]);
        // The elements are written even with no values, so the numbers 0 to 7 mean the same in
        // every built container.
        EXPECT_EQ(elements[e].valueCount, 0u);
    }
    EXPECT_EQ(c->GetElementListCount(), 0u);
    EXPECT_EQ(c->GetGroupCount(), 0u);
    EXPECT_EQ(c->GetBoneTransformCount(), 0u);
}

// A skinned, morphed quad with colours: its list names the base, bone and delta elements.
TEST_F(IndexedMeshTest, BuildGeometryWritesListsGroupsAndDeformations) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 4);
    const float white[] = {1, 1, 1, 1};
    mesh->AddColor(white, 1);
    mesh->SetBoneCount(2);
    // Bone 1 acts on position 2 with a weight of one half.
    mesh->AddBoneInfluence(1, 2, 0.5f);
    mesh->SetMorphTargetCount(1);
    mesh->SetMorphTargetNames(0, "Body", "smile");
    mesh->AddPositionMorphDelta(0, 3, {0, 0, 1});
    mesh->SetGroupName("quad");
    mesh->BeginPolygon();
    mesh->AddIndices(0x01, 4, Ints{0, 1, 2, 3}.data(), 0);
    mesh->AddColorIndex(0, 1);
    mesh->EndPolygon();
    mesh->EndMesh();
    // The polygon itself names only positions and a colour. The mesh's bones and morph target add
    // to the mask as well.
    EXPECT_EQ(mesh->GetMeshData().faceGroups[0].mask, 0x40u | 0x80u | 0x100u);
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
    const auto elements = Elements(c.Get());
    // The eight base elements, then one for each of the two bones, then the target's position and
    // normal deltas.
    ASSERT_EQ(elements.size(), 12u);
    EXPECT_EQ(elements[8].id, nGeometryElement::kRawBoneWeight);
    EXPECT_EQ(elements[9].usageIndex, 1u);
    // Four values, one for each position, although a single influence was added; the index list
    // checked below names position 2 alone.
    EXPECT_EQ(elements[9].valueCount, 4u);
    EXPECT_EQ(elements[10].id, nGeometryElement::kRawPositionDelta);
    EXPECT_EQ(elements[11].id, nGeometryElement::kRawNormalDelta);
    EXPECT_EQ(elements[11].classKind, uint32_t(kGeometrySurfaceClass));
    cGeometryIndexRange range;
    EXPECT_EQ(Walk(*c->GetVertexElementIndices(&range, 9)), (std::vector<uint16_t>{2}));
    // Position, second colour set, both bones and the position delta. The normal delta, element
    // 11, stays out, as does the normal element 1, because the polygon has no normals.
    EXPECT_EQ(Walk(*c->GetListElements(&range, 0)), (std::vector<uint16_t>{0, 7, 8, 9, 10}));
    EXPECT_EQ(Walk(*c->GetListClassIndices(&range, 0, kGeometryMaterialClass)), (std::vector<uint16_t>{0, 0, 0, 0}));
    sGeometryGroupInfo group;
    c->GetGroup(&group, 0);
    EXPECT_STREQ(group.name, "quad");
    EXPECT_EQ(group.flags, -1);
    EXPECT_EQ(Walk(*c->GetGroupVertexIndices(&range, 0)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Follows from SetBoneCount, not from the influences: bone 0 has none and still gets its
    // transform.
    EXPECT_EQ(c->GetBoneTransformCount(), 2u);
    EXPECT_STREQ(c->GetMorphTargetChannelName(0), "smile");
}

// More vertices in one list than 16-bit indices address: the close logs and builds nothing.
TEST_F(IndexedMeshTest, ListsPast16BitIndicesBuildNothing) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    // 16-bit indices run from 0 to 65535 and so reach 65536 vertices; this is one more.
    constexpr int32_t kCount = 65537;
    std::vector<Vector3f> points(kCount);
    for (int32_t i = 0; i < kCount; ++i) points[size_t(i)] = {float(i), 0, 0};
    mesh->AddPositions(kCount, points.data());
    mesh->SetGroupName("big");
    mesh->BeginPolygon();
    // Each corner uses a different position, so welding cannot bring the list back under the
    // limit.
    for (int32_t i = 0; i < kCount; ++i) mesh->AddPositionIndex(i);
    mesh->EndPolygon();
    mesh->EndMesh();
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
    EXPECT_EQ(c->GetVertexElementCount(), 0u);
    // Afresh, a small mesh builds again.
    mesh->BeginMesh(false);
    mesh->EndMesh();
    mesh->BuildGeometry(c.Get());
    // The same container can be used again because the refused build wrote nothing into it; what
    // it holds now is the eight base elements.
    EXPECT_EQ(c->GetVertexElementCount(), 8u);
}

}  // namespace
