// Meshes built in code through the builders made by class id, as the scene graph's mesh
// generators chain them: a sphere and a skinned grid, each with its bounding volumes and
// tangents. Their builder records, read back, rebuild the same containers.
#include "geometry/builders/BoundingVolumeBuilder.h"
#include "geometry/builders/TangentSpaceBuilder.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "math/KRTriangleMesh.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"

#include <cmath>
#include <numbers>

using namespace geomtest;

namespace {

// Builds two meshes in code, runs each through a chain of three builders, and checks that builders
// restored from their written records give byte-identical containers. Sphere and SkinnedGrid feed
// polygons through the interface that Construction returns. Build then applies the chain in order
// to a new container, the mesh builder first, since the bounding volumes and tangents are worked
// out from its result. ExpectSameAfterRecords restores each builder and compares the serialised
// output of both chains.
cKRAutoRef<cIGeometryBuilder> MakeBuilder(uint32_t classId) {
    cKRAutoRef<cIGeometryBuilder> builder;
    // An ASSERT cannot stand in a function that returns a value, so a failure is only recorded
    // here and the tests check the pointer before using it.
    EXPECT_TRUE(KRCreateInstance(classId, builder.Receive())) << std::hex << classId;
    return builder;
}

// The construction interface of a builder made by class id (the reference it adds is
// dropped at once: the builder itself holds the object).
cIIndexedMeshBuilder* Construction(cIGeometryBuilder* builder) {
    // The pointer handed back is borrowed: it is valid while the caller keeps the builder alive,
    // and the caller must not release it.
    void* out = nullptr;
    if (!builder->QueryInterface(cIIndexedMeshBuilder::kIID, &out)) return nullptr;
    builder->Release();
    return static_cast<cIIndexedMeshBuilder*>(out);
}

void Sphere(cIIndexedMeshBuilder* mesh) {
    constexpr int32_t kStacks = 8, kSlices = 12;
    constexpr float kPi = std::numbers::pi_v<float>;
    mesh->BeginMesh(false);
    cKRTransform placement;
    placement.flags = cKRTransform::kAll;
    placement.matrix = Matrix3f::Identity();
    placement.matrix.At(2, 2) = 1.5f;  // an ellipsoid: normals take the inverse transpose
    placement.translation = {0, 0, 2};
    mesh->SetPlacement(placement);
    for (int32_t i = 0; i <= kStacks; ++i) {
        // Running j up to and including kSlices lays the seam down twice, with u = 0 and u = 1,
        // and makes each pole a row of 13 points. That gives 9 x 13 = 117 positions.
        for (int32_t j = 0; j <= kSlices; ++j) {
            const float theta = kPi * float(i) / kStacks, phi = 2 * kPi * float(j) / kSlices;
            const Vector3f p{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            mesh->AddPosition(p);
            mesh->AddNormal(p);
            const float uv[] = {float(j) / kSlices, float(i) / kStacks};
            mesh->AddTexCoord(uv, 0);
        }
    }
    mesh->SetGroupName("sphere");
    for (int32_t i = 0; i < kStacks; ++i) {
        for (int32_t j = 0; j < kSlices; ++j) {
            // A row holds 13 points, so i = 1, j = 2 gives v = 15 and the quad 15, 28, 29, 16.
            const int32_t v = i * (kSlices + 1) + j;
            const int32_t quad[] = {v, v + kSlices + 1, v + kSlices + 2, v + 1};
            mesh->BeginPolygon();
            // Positions, normals and texture coordinates were added in step, so the same four
            // indices serve all three. The grid below leaves out 0x02 because it gives its normal
            // index separately.
            mesh->AddIndices(0x01 | 0x02 | 0x04, 4, quad, 0);
            mesh->EndPolygon();
        }
    }
    mesh->EndMesh();
}

// An 8 x 8 grid skinned to three bones across x, with a morph target and colours.
void SkinnedGrid(cIIndexedMeshBuilder* mesh) {
    constexpr int32_t kCells = 8, kSide = kCells + 1;
    mesh->BeginMesh(false);
    mesh->SetBoneCount(3);
    mesh->SetBoneTransform(1, {{0, 0, 1}, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}});
    mesh->SetBoneTransform(2, {{4, 0, 0}, {}});
    mesh->SetMorphTargetCount(1);
    mesh->SetMorphTargetNames(0, "grid", "bulge");
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            mesh->AddPosition({float(x), float(y), 0});
            const float uv[] = {float(x) / kCells, float(y) / kCells};
            mesh->AddTexCoord(uv, 0);
            // The two weights of a vertex add up to 1. At x = 2 bone 0 gets 0.75 and bone 1 gets
            // 0.25; at x = 6 bone 0 gets 0.25 and bone 2 gets 0.75.
            const float along = float(x) / kCells;
            mesh->AddBoneInfluence(0, y * kSide + x, 1.0f - along);
            mesh->AddBoneInfluence(x < 6 ? 1 : 2, y * kSide + x, along);
        }
    }
    // Index 4 * 9 + 4 = 40 is the middle one of the 81 vertices, at (4, 4).
    mesh->AddPositionMorphDelta(0, 4 * kSide + 4, {0, 0, 0.5f});
    // One normal and one colour are stored for the whole grid, and each polygon refers to them by
    // index 0.
    mesh->AddNormal({0, 0, 1});
    const float grey[] = {0.5f, 0.5f, 0.5f, 1.0f};
    mesh->AddColor(grey, 0);
    for (int32_t y = 0; y < kCells; ++y) {
        // The name is set again for each row, yet rows with the same name end up in one group: the
        // test expects two groups, from four rows each.
        mesh->SetGroupName(y < kCells / 2 ? "lower" : "upper");
        for (int32_t x = 0; x < kCells; ++x) {
            const int32_t v = y * kSide + x;
            const int32_t quad[] = {v, v + 1, v + kSide + 1, v + kSide};
            mesh->BeginPolygon();
            mesh->AddIndices(0x01 | 0x04, 4, quad, 0);
            mesh->AddNormalIndex(0);
            mesh->AddColorIndex(0, 0);
            mesh->EndPolygon();
        }
    }
    mesh->EndMesh();
}

class GeneratedMeshTest : public GeometryFixture {
protected:
    // The container the chain builds: the mesh, its bounding volumes, its tangents.
    static cKRAutoRef<cGeometryDataContainer> Build(const std::vector<cKRAutoRef<cIGeometryBuilder>>& chain) {
        cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
        // Each container gets the same key, so a difference in keys cannot make the bytes of two
        // builds differ.
        c->SetKey({cGeometryDataContainer::kCLSID, 0x7f000001, 2, 0});
        for (const auto& builder : chain) builder->BuildGeometry(c.Get());
        return c;
    }
    static Bytes Written(cGeometryDataContainer* c) {
        cKRAutoRef<cIKRPersistOutputSerializer> writer;
        EXPECT_TRUE(KRCreateInstance(cKRPersistOutputSerializer::kCLSID, writer.Receive()));
        cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
        EXPECT_TRUE(writer->WriteGraph(static_cast<cISGResource*>(c), out->GetOStream(), nullptr));
        // The bytes are copied out because the stream is released when this returns.
        return Bytes(out->GetData(), out->GetData() + out->GetSize());
    }
    void ExpectSameAfterRecords(const std::vector<cKRAutoRef<cIGeometryBuilder>>& chain) {
        cKRAutoRef<cIKRPersistInputSerializer> reader;
        ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
        std::vector<cKRAutoRef<cIGeometryBuilder>> read;
        for (const auto& builder : chain) {
            read.push_back(buildertest::ReadRecord(reader.Get(), buildertest::WriteRecord(builder.Get())));
            // Stops here so that the next line does not ask a null builder for its name.
            ASSERT_TRUE(read.back()) << builder->GetName();
            EXPECT_STREQ(read.back()->GetName(), builder->GetName());
        }
        // The tests have already built from this chain once, so a builder must not use up its
        // input in BuildGeometry.
        const Bytes original = Written(Build(chain).Get());
        EXPECT_EQ(Written(Build(read).Get()), original);
        // Guards against outputs that match only because both are nearly empty.
        EXPECT_GT(original.size(), 1000u);
    }
};

TEST_F(GeneratedMeshTest, SphereRebuildsFromItsRecords) {
    cKRAutoRef<cIGeometryBuilder> mesh = MakeBuilder(kIndexedMeshBuilderCLSID);
    ASSERT_TRUE(mesh);
    Sphere(Construction(mesh.Get()));
    cKRAutoRef<cIGeometryBuilder> volumes = MakeBuilder(cBoundingVolumeBuilder::kCLSID);
    cKRAutoRef<cIGeometryBuilder> tangents = MakeBuilder(cTangentSpaceBuilder::kCLSID);
    ASSERT_TRUE(volumes && tangents);
    cKRAutoRef<cITangentSpaceBuilder> names;
    ASSERT_TRUE(tangents->QueryInterface(cITangentSpaceBuilder::kIID, names.ReceiveVoid()));
    // The group was named "sphere" in lower case. The tangents are still expected in the element
    // count below, so the name must match without regard to case.
    names->AddGroupName("Sphere");
    const std::vector<cKRAutoRef<cIGeometryBuilder>> chain{mesh, volumes, tangents};
    cKRAutoRef<cGeometryDataContainer> c = Build(chain);
    // Welded: one vertex per (position, normal, texture coordinate) the quads use.
    sGeometryListInfo list;
    // Points on the seam and at the poles coincide but differ in texture coordinate, so welding
    // leaves all 117 apart.
    EXPECT_EQ(c->GetElementList(&list, 0)->vertexCount, 9u * 13u);
    ASSERT_TRUE(c->GetBoundingMesh());
    // Each quad counts as two triangles, 192 in all, even at the top pole where two corners of a
    // quad coincide.
    EXPECT_EQ(static_cast<const cKRTriangleMesh*>(c->GetBoundingMesh()->GetData())->GetTriangleCount(), 8u * 12u * 2u);
    EXPECT_EQ(c->GetVertexElementCount(), 9u);  // the eight base elements and the tangents
    ExpectSameAfterRecords(chain);
}

TEST_F(GeneratedMeshTest, SkinnedGridRebuildsFromItsRecords) {
    cKRAutoRef<cIGeometryBuilder> mesh = MakeBuilder(kIndexedMeshBuilderCLSID);
    ASSERT_TRUE(mesh);
    SkinnedGrid(Construction(mesh.Get()));
    cKRAutoRef<cIGeometryBuilder> volumes = MakeBuilder(cBoundingVolumeBuilder::kCLSID);
    cKRAutoRef<cIGeometryBuilder> tangents = MakeBuilder(cTangentSpaceBuilder::kCLSID);
    ASSERT_TRUE(volumes && tangents);
    cKRAutoRef<cITangentSpaceBuilder> names;
    ASSERT_TRUE(tangents->QueryInterface(cITangentSpaceBuilder::kIID, names.ReceiveVoid()));
    // Naming one of the two groups runs the chain with a name list that does not cover the whole
    // mesh.
    names->AddGroupName("upper");
    const std::vector<cKRAutoRef<cIGeometryBuilder>> chain{mesh, volumes, tangents};
    cKRAutoRef<cGeometryDataContainer> c = Build(chain);
    EXPECT_EQ(c->GetGroupCount(), 2u);
    // A skinned mesh gets one bounding mesh per bone and none for the whole. Each of the three
    // bones has weight on some vertices, so each has a volume.
    EXPECT_FALSE(c->GetBoundingMesh());
    for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(c->GetBoneBoundingMesh(b)) << b;
    ExpectSameAfterRecords(chain);
}

}  // namespace
