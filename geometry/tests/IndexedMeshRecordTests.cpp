// The indexed mesh's record: round trips, the old versions' bone rotations and deformation
// bits, the group-name lookup after a read, and damaged records.
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/IndexedMeshSupport.h"

#include <Eigen/Geometry>

#include <cmath>

using namespace geomtest;
using namespace meshtest;
using buildertest::ReadRecord;
using buildertest::RecordAround;
using buildertest::WriteRecord;

namespace {

Bytes MeshBlock(uint32_t version, const std::string& rule = "") {
    std::vector<std::string> arguments{std::to_string(version)};
    if (!rule.empty()) arguments.push_back("bad=" + rule);
    return FromHex(RunSourceScript("geometry/tests/meshrecord.py", arguments));
}

class MeshRecordTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    }
    // The mesh a record holds; null when it did not read.
    cKRAutoRef<cIndexedMeshBuilder> Read(const Bytes& record) {
        cKRAutoRef<cIGeometryBuilder> builder = ReadRecord(reader.Get(), record);
        return cKRAutoRef<cIndexedMeshBuilder>(dynamic_cast<cIndexedMeshBuilder*>(builder.Get()));
    }
    cKRAutoRef<cIKRPersistInputSerializer> reader;
};

// A closed mesh with every kind of data.
cKRAutoRef<cIndexedMeshBuilder> RichMesh() {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    AddLine(mesh.Get(), 4);
    mesh->AddNormal({0, 0, 1});
    const float uv[] = {0, 0, 1, 0, 1, 1};
    mesh->AddTexCoords(3, uv, 0);
    mesh->AddTexCoords(1, uv, 3);
    const float red[] = {1, 0, 0, 1};
    mesh->AddColor(red, 0);
    mesh->SetBoneCount(2);
    mesh->SetBoneTransform(1, {{1, 2, 3}, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}});
    mesh->AddBoneInfluence(0, 1, 0.75f);
    mesh->SetMorphTargetCount(1);
    mesh->SetMorphTargetNames(0, "Body", "blink");
    mesh->AddPositionMorphDelta(0, 2, {0, 0, 0.5f});
    mesh->AddNormalMorphDelta(0, 0, {0, 0.5f, 0});
    mesh->SetGroupName("front");
    mesh->BeginPolygon();
    mesh->AddIndices(0x01 | 0x04, 3, std::vector<int32_t>{0, 1, 2}.data(), 0);
    mesh->AddNormalIndex(0);
    mesh->AddColorIndex(0, 0);
    mesh->EndPolygon();
    mesh->SetGroupName("back");
    Polygon(mesh.Get(), {3, 2, 1});
    mesh->EndMesh();
    return mesh;
}

void ExpectSameMesh(const sIndexedMeshData& a, const sIndexedMeshData& b) {
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.texCoords, b.texCoords);
    EXPECT_EQ(a.colours, b.colours);
    EXPECT_EQ(a.materialTupleCount, b.materialTupleCount);
    EXPECT_EQ(a.faceGroups, b.faceGroups);
    EXPECT_EQ(a.ranges, b.ranges);
    EXPECT_EQ(a.groupNames, b.groupNames);
    ASSERT_EQ(a.boneTransforms.size(), b.boneTransforms.size());
    for (size_t i = 0; i < a.boneTransforms.size(); ++i) {
        EXPECT_EQ(a.boneTransforms[i].translation, b.boneTransforms[i].translation);
        EXPECT_EQ(a.boneTransforms[i].rotation, b.boneTransforms[i].rotation);
    }
    EXPECT_EQ(a.boneInfluences, b.boneInfluences);
    EXPECT_EQ(a.morphTargets, b.morphTargets);
}

TEST_F(MeshRecordTest, ClosedMeshRoundTrips) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = RichMesh();
    const Bytes record = WriteRecord(mesh.Get());
    ASSERT_FALSE(record.empty());
    cKRAutoRef<cIndexedMeshBuilder> read = Read(record);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->IsMeshOpen());
    ExpectSameMesh(read->GetMeshData(), mesh->GetMeshData());
    for (const sMeshFaceGroup& g : read->GetMeshData().faceGroups) {
        for (const auto& set : g.texCoordIndices) EXPECT_TRUE(set.empty());
    }
    // Written again, the same bytes.
    EXPECT_EQ(WriteRecord(read.Get()), record);
}

// Without bones the block holds a single zero for them; an empty mesh is fourteen zeros
// after the two class headers.
TEST_F(MeshRecordTest, EmptyMeshBlock) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    mesh->EndMesh();
    const Bytes block = buildertest::BlockOf(WriteRecord(mesh.Get()));
    Bytes expected;
    buildertest::PutHeader(expected, "cIndexedMeshBuilder", 0x9bffc10d, 10);
    buildertest::PutHeader(expected, "cGeometryBuilder", 0, 3);
    for (int i = 0; i < 14; ++i) buildertest::PutWord(expected, 0);
    EXPECT_EQ(block, expected);
    cKRAutoRef<cIndexedMeshBuilder> read = Read(RecordAround(0x9bffc10d, block));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->GetMeshData().boneTransforms.empty());
    EXPECT_TRUE(read->GetMeshData().boneInfluences.empty());
}

// Versions below 9 turn each bone's matrix into a quaternion (the identity into (0, 0, 0, 1));
// below 10 the deformation bits are set on reading, from 10 on kept as stored.
TEST_F(MeshRecordTest, OldVersionsRotationsAndDeformationBits) {
    Eigen::Matrix3f quarter;
    quarter << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    const Eigen::Quaternionf oracle(quarter);
    for (uint32_t version : {8u, 9u, 10u}) {
        SCOPED_TRACE(version);
        cKRAutoRef<cIndexedMeshBuilder> mesh = Read(RecordAround(0x9bffc10d, MeshBlock(version)));
        ASSERT_TRUE(mesh);
        const sIndexedMeshData& m = mesh->GetMeshData();
        ASSERT_EQ(m.boneTransforms.size(), 2u);
        EXPECT_EQ(m.boneTransforms[0].rotation, (Quaternionf{0, 0, 0, 1}));
        EXPECT_EQ(m.boneTransforms[0].translation, (Vector3f{1, 2, 3}));
        const Quaternionf& q = m.boneTransforms[1].rotation;
        const float sign = q.w * oracle.w() < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x, sign * oracle.x(), 1e-6f);
        EXPECT_NEAR(q.y, sign * oracle.y(), 1e-6f);
        EXPECT_NEAR(q.z, sign * oracle.z(), 1e-6f);
        EXPECT_NEAR(q.w, sign * oracle.w(), 1e-6f);
        // Bone 0 weighs position 1 (used by the first face group only); bone 1's weight is
        // exactly the threshold.
        EXPECT_EQ(m.faceGroups[0].mask, version < 10 ? 0x80u : 0u);
        EXPECT_EQ(m.faceGroups[1].mask, 0u);
    }
}

// The stored names are found again: a name set after reading keeps its index.
TEST_F(MeshRecordTest, StoredGroupNamesAreReused) {
    cKRAutoRef<cIndexedMeshBuilder> mesh = Read(RecordAround(0x9bffc10d, MeshBlock(10)));
    ASSERT_TRUE(mesh);
    mesh->BeginMesh(true);
    mesh->SetGroupName("FRONT");
    AddLine(mesh.Get(), 3);
    Polygon(mesh.Get(), {0, 1, 2});
    mesh->EndMesh();
    EXPECT_EQ(mesh->GetMeshData().groupNames, (std::vector<std::string>{"front"}));
    // Both ranges name index 0: the new triangle (mask 0) and the stored one (skinned, 0x80).
    EXPECT_EQ(mesh->GetMeshData().ranges, (std::vector<sMeshPrimitiveRange>{{0, 0, 0, 3}, {0, 1, 0, 3}}));
}

// Damaged blocks fail and leave the builder as it was; so does every truncation.
TEST_F(MeshRecordTest, DamagedRecordsFailCleanly) {
    for (const char* rule : {"count", "influence", "corner", "range", "surface", "name"}) {
        SCOPED_TRACE(rule);
        EXPECT_FALSE(Read(RecordAround(0x9bffc10d, MeshBlock(10, rule))));
    }
    const Bytes good = RecordAround(0x9bffc10d, MeshBlock(8));
    ASSERT_TRUE(Read(good));
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(Read(Bytes(good.begin(), good.begin() + long(size)))) << size;
    }
    // Attribute masks keep their low 10 bits.
    cKRAutoRef<cIndexedMeshBuilder> high = Read(RecordAround(0x9bffc10d, MeshBlock(10, "highmask")));
    ASSERT_TRUE(high);
    EXPECT_EQ(high->GetMeshData().faceGroups[0].mask, 0x201u);
}

}  // namespace
