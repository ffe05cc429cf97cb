// The bounding-volume builder: one whole mesh without raw bone weights, per-bone meshes in
// bone space with them, the group filter, shared positions, and its record.
#include "geometry/builders/BoundingVolumeBuilder.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/IndexedMeshSupport.h"
#include "math/KRTriangleMesh.h"

using namespace geomtest;
using namespace meshtest;

namespace {

class BoundingVolumeTest : public GeometryFixture {};

const cKRTriangleMesh* MeshOf(cIKRShapeVolume* volume) {
    return volume ? static_cast<const cKRTriangleMesh*>(volume->GetData()) : nullptr;
}

std::vector<uint16_t> Indices(const cKRTriangleMesh* mesh) { return {mesh->indices.begin(), mesh->indices.end()}; }
std::vector<Vector3f> Vertices(const cKRTriangleMesh* mesh) { return {mesh->vertices.begin(), mesh->vertices.end()}; }

// Positions 0-4 at (i, i % 2, 0); triangles (0, 1, 2) in "a" and (2, 3, 4) in "b"; with
// weights (and so raw weight elements, one per bone): bones 0, 1, 2 dominate positions 0, 1, 2 (0.6 against 0.4 of bone 1 at 0),
// bone 2 positions 3 and 4 as well; bone 2 moves by (0, 0, 5).
cKRAutoRef<cGeometryDataContainer> Container(bool weights) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 5);
    if (weights) {
        mesh->SetBoneCount(3);
        mesh->SetBoneTransform(2, {{0, 0, 5}, {}});
        mesh->AddBoneInfluence(1, 0, 0.4f);
        mesh->AddBoneInfluence(0, 0, 0.6f);
        mesh->AddBoneInfluence(1, 1, 1.0f);
        for (int32_t v : {2, 3, 4}) mesh->AddBoneInfluence(2, v, 1.0f);
    }
    mesh->SetGroupName("a");
    Polygon(mesh.Get(), {0, 1, 2});
    mesh->SetGroupName("b");
    Polygon(mesh.Get(), {2, 3, 4});
    mesh->EndMesh();
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
    return c;
}

TEST_F(BoundingVolumeTest, WithoutWeightsOneWholeMesh) {
    cKRAutoRef<cGeometryDataContainer> c = Container(false);
    cKRAutoRef<cBoundingVolumeBuilder> builder(new cBoundingVolumeBuilder);
    builder->BuildGeometry(c.Get());
    const cKRTriangleMesh* whole = MeshOf(c->GetBoundingMesh());
    ASSERT_TRUE(whole);
    EXPECT_EQ(Indices(whole), (std::vector<uint16_t>{0, 1, 2, 2, 3, 4}));
    EXPECT_EQ(Vertices(whole), (std::vector<Vector3f>{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}));
    EXPECT_EQ(c->GetBoneTransformCount(), 0u);
}

// A triangle of three dominant bones goes to all three meshes; one of a single bone once.
TEST_F(BoundingVolumeTest, WithWeightsOneMeshPerDominantBone) {
    cKRAutoRef<cGeometryDataContainer> c = Container(true);
    cKRAutoRef<cBoundingVolumeBuilder> builder(new cBoundingVolumeBuilder);
    builder->BuildGeometry(c.Get());
    EXPECT_FALSE(c->GetBoundingMesh());
    const cKRTriangleMesh* bone[3];
    for (uint32_t b = 0; b < 3; ++b) {
        bone[b] = MeshOf(c->GetBoneBoundingMesh(b));
        ASSERT_TRUE(bone[b]) << b;
        EXPECT_EQ(bone[b]->GetTriangleCount(), b == 2 ? 2u : 1u);
        EXPECT_FALSE(bone[b]->tree.nodes.empty());
    }
    EXPECT_EQ(Vertices(bone[0]), (std::vector<Vector3f>{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    EXPECT_EQ(Vertices(bone[2]),
              (std::vector<Vector3f>{{0, 0, 5}, {1, 1, 5}, {2, 0, 5}, {3, 1, 5}, {4, 0, 5}}));
    EXPECT_EQ(Indices(bone[2]), (std::vector<uint16_t>{0, 1, 2, 2, 3, 4}));
}

// The filter: listed names only (any case); with an empty set every mesh is cleared.
TEST_F(BoundingVolumeTest, ListedGroupsOnly) {
    cKRAutoRef<cGeometryDataContainer> c = Container(false);
    cKRAutoRef<cBoundingVolumeBuilder> builder(new cBoundingVolumeBuilder);
    builder->SetListedGroupsOnly(true);
    builder->AddGroupName("B");
    EXPECT_TRUE(builder->HasGroupName("b"));
    builder->BuildGeometry(c.Get());
    ASSERT_TRUE(MeshOf(c->GetBoundingMesh()));
    EXPECT_EQ(Indices(MeshOf(c->GetBoundingMesh())), (std::vector<uint16_t>{2, 3, 4}));
    // Unused mesh vertices stay at the origin.
    EXPECT_EQ(Vertices(MeshOf(c->GetBoundingMesh()))[0], (Vector3f{}));
    cKRAutoRef<cBoundingVolumeBuilder> none(new cBoundingVolumeBuilder);
    none->SetListedGroupsOnly(true);
    none->BuildGeometry(c.Get());
    EXPECT_FALSE(c->GetBoundingMesh());
}

// A bone mesh numbers its vertices by first use: high position entries cost no room for
// the entries below them.
TEST_F(BoundingVolumeTest, BoneMeshesHoldOnlyTheVerticesTheyUse) {
    cKRAutoRef<cGeometryDataContainer> c = Container(true);
    cKRAutoRef<cBoundingVolumeBuilder> builder(new cBoundingVolumeBuilder);
    builder->SetListedGroupsOnly(true);
    builder->AddGroupName("b");
    builder->BuildGeometry(c.Get());
    EXPECT_FALSE(c->GetBoneBoundingMesh(0));
    const cKRTriangleMesh* bone = MeshOf(c->GetBoneBoundingMesh(2));
    ASSERT_TRUE(bone);
    EXPECT_EQ(Vertices(bone), (std::vector<Vector3f>{{2, 0, 5}, {3, 1, 5}, {4, 0, 5}}));
    EXPECT_EQ(Indices(bone), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(BoundingVolumeTest, RecordKeepsFlagAndNames) {
    cKRAutoRef<cIKRPersistInputSerializer> reader;
    ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    cKRAutoRef<cBoundingVolumeBuilder> builder(new cBoundingVolumeBuilder);
    builder->SetListedGroupsOnly(true);
    builder->AddGroupName("Body");
    builder->AddGroupName("BODY");
    builder->AddGroupName("a");
    const Bytes record = buildertest::WriteRecord(builder.Get());
    cKRAutoRef<cIGeometryBuilder> read = buildertest::ReadRecord(reader.Get(), record);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetName(), "BoundingVolumeBuilder");
    EXPECT_EQ(buildertest::WriteRecord(read.Get()), record);
    Bytes expected;
    buildertest::PutHeader(expected, "cBoundingVolumeBuilder", 0x1cfeceb8, 2);
    buildertest::PutHeader(expected, "cGeometryBuilder", 0, 3);
    expected.push_back(1);
    buildertest::PutWord(expected, 2);
    buildertest::PutString(expected, "a");
    buildertest::PutString(expected, "Body");
    EXPECT_EQ(buildertest::BlockOf(record), expected);
    // Version 1 ends after the base part; a count past the record fails.
    Bytes old;
    buildertest::PutHeader(old, "cBoundingVolumeBuilder", 0x1cfeceb8, 1);
    buildertest::PutHeader(old, "cGeometryBuilder", 0, 3);
    EXPECT_TRUE(buildertest::ReadRecord(reader.Get(), buildertest::RecordAround(0x1cfeceb8, old)));
    Bytes damaged(expected.begin(), expected.end() - 7);
    damaged[damaged.size() - 4] = 0xff;
    EXPECT_FALSE(buildertest::ReadRecord(reader.Get(), buildertest::RecordAround(0x1cfeceb8, damaged)));
}

}  // namespace
