// The geometry data container: records of every version against the independent Python
// encoder, hostile records, element removal, ranges and clones.
#include "framework/log/tests/MessageCapture.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "math/KRShapeVolumes.h"

using namespace geomtest;

namespace {

class ContainerTest : public GeometryFixture {};

cKRAutoRef<cGeometryDataContainer> NewContainer() {
    return cKRAutoRef<cGeometryDataContainer>(new cGeometryDataContainer);
}

// A mesh volume of one triangle at height z.
cKRAutoRef<cIKRShapeVolume> Triangle(float z) {
    cKRAutoRef<cKRTriangleTreeVolume> volume(
        static_cast<cKRTriangleTreeVolume*>(static_cast<cIKRIntersectionVolume*>(cKRTriangleTreeVolume::Create())));
    cKRTriangleMesh& mesh = volume->Block();
    mesh.SetSize(3, 1);
    mesh.SetVertex(0, {0, 0, z});
    mesh.SetVertex(1, {1, 0, z});
    mesh.SetVertex(2, {0, 1, z});
    mesh.SetTriangle(0, 0, 1, 2);
    mesh.BuildTree();
    return cKRAutoRef<cIKRShapeVolume>(static_cast<cIKRShapeVolume*>(volume.Get()));
}

const cKRTriangleMesh& MeshOf(cIKRShapeVolume* volume) {
    return *static_cast<const cKRTriangleMesh*>(volume->GetData());
}

// An empty container is its headers and seven zero counts, and reads back empty.
TEST_F(ContainerTest, EmptyContainerIsHeadersAndSevenZeros) {
    const Bytes expected = FromHex(RunTestScript(
        "sgrecord.py", {"cGeometryDataContainer", "0xac4f8687", "4", "e_gmdc", "0", "0", "0", "0", "0", "0", "0"}));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Save(NewContainer().Get(), "e_gmdc"), expected);
    cKRAutoRef<cGeometryDataContainer> read = Load("e_gmdc", expected);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetVertexElementCount() + read->GetElementListCount() + read->GetGroupCount() +
                  read->GetBoneTransformCount() + read->GetMorphTargetCount(),
              0u);
    EXPECT_EQ(read->GetBoundingMesh(), nullptr);
    EXPECT_STREQ(read->GetName(), "e_gmdc");
}

// Older records (int32 index arrays with high bits, uint32 mesh indices, groups without
// bones) read into what the current version writes of the same container.
TEST_F(ContainerTest, EveryVersionReadsEqualToItsRewrite) {
    const struct {
        uint32_t version;
        std::vector<std::string> rewrite;
    } cases[] = {{1, {"nobones"}}, {2, {}}, {3, {}}, {4, {}}, {7, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const Bytes record = FixtureRecord("f_gmdc", c.version);
        ASSERT_FALSE(record.empty());
        cKRAutoRef<cGeometryDataContainer> read = Load("f_gmdc", record);
        ASSERT_TRUE(read);
        EXPECT_EQ(Save(read.Get(), "f_gmdc"), FixtureRecord("f_gmdc", 4, c.rewrite));
    }
}

// What the fixture holds, as the interface answers it.
TEST_F(ContainerTest, ReadRecordAnswersThroughTheInterface) {
    cKRAutoRef<cGeometryDataContainer> c = Load("f_gmdc", FixtureRecord("f_gmdc", 2));
    ASSERT_TRUE(c);
    sGeometryElementInfo element;
    c->GetVertexElement(&element, 1);
    EXPECT_EQ(element.index, 1u);
    EXPECT_EQ(element.valueCount, 2u);
    EXPECT_EQ(element.id, nGeometryElement::kRawBoneWeight);
    EXPECT_EQ(element.usageIndex, 3u);
    cGeometryIndexRange sparse;
    c->GetVertexElementIndices(&sparse, 1);
    EXPECT_EQ(Walk(sparse), (std::vector<uint16_t>{1, 3}));
    cGeometryFloatRange weights;
    c->GetFloatValues(&weights, 1);
    EXPECT_EQ(Walk(weights), (std::vector<float>{0.25f, 0.75f}));
    sGeometryGroupInfo group;
    c->GetGroup(&group, 0);
    EXPECT_STREQ(group.name, "Body");
    EXPECT_EQ(group.indexCount, 6u);
    EXPECT_EQ(group.flags, -1);
    EXPECT_EQ(group.boneCount, 2u);
    cGeometryIndexRange bones;
    c->GetGroupBoneIndices(&bones, 0);
    EXPECT_EQ(Walk(bones), (std::vector<uint16_t>{5, 7}));
    cKRRigidTransform bone;
    c->GetBoneTransform(&bone, 1);
    EXPECT_EQ(bone.translation.x, -1.0f);
    EXPECT_EQ(bone.translation.z, 0.5f);
    EXPECT_EQ(bone.rotation.y, 0.6f);
    EXPECT_EQ(bone.rotation.w, 0.8f);
    EXPECT_STREQ(c->GetMorphTargetChannelName(0), "smile");
    ASSERT_NE(c->GetBoundingMesh(), nullptr);
    const auto& indices = MeshOf(c->GetBoundingMesh()).indices;
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(c->GetBoneBoundingMesh(0), nullptr);
    ASSERT_NE(c->GetBoneBoundingMesh(1), nullptr);
    EXPECT_EQ(c->GetBoneBoundingMesh(2), nullptr);
}

// Every broken rule fails the read, and a container read over keeps what it held.
TEST_F(ContainerTest, HostileRecordsFailAndKeepNothing) {
    cKRAutoRef<cGeometryDataContainer> container = NewContainer();
    ASSERT_TRUE(ReadInto(container.Get(), FixtureRecord("h_gmdc", 4)));
    for (const char* rule : {"format", "kind", "bytes", "entry", "list", "vertex", "class", "mesh", "count"}) {
        SCOPED_TRACE(rule);
        const Bytes bad = FixtureRecord("h_gmdc", 4, {std::string("bad=") + rule});
        ASSERT_FALSE(bad.empty());
        EXPECT_FALSE(ReadInto(container.Get(), bad));
        EXPECT_EQ(container->GetVertexElementCount(), 3u);
        EXPECT_EQ(container->GetGroupCount(), 2u);
        EXPECT_FALSE(Load("h_gmdc", bad));
    }
    // Every shorter record fails too.
    const Bytes whole = FixtureRecord("h_gmdc", 3);
    for (size_t size = 0; size < whole.size(); ++size) {
        cKRAutoRef<cGeometryDataContainer> fresh = NewContainer();
        EXPECT_FALSE(ReadInto(fresh.Get(), Bytes(whole.begin(), whole.begin() + size))) << size << " bytes";
        EXPECT_EQ(fresh->GetVertexElementCount(), 0u);
    }
}

// A list whose elements are all sparse claims 20,000,000 vertices, which nothing in its
// 557-byte record backs (its sparse indices reach vertex 3): the read fails with the
// counts, and nothing is kept.
TEST_F(ContainerTest, VertexCountPastWhatTheListReachesFailsTheRead) {
    const Bytes record = DataFile("gmdc_record_20M_sparse.bin");
    ASSERT_EQ(record.size(), 557u);
    MessageCapture messages;
    cKRAutoRef<cGeometryDataContainer> container = NewContainer();
    EXPECT_FALSE(ReadInto(container.Get(), record));
    EXPECT_EQ(container->GetElementListCount(), 0u);
    EXPECT_EQ(messages.Count("list 0: 20000000 vertices, its class indices and elements reach 4"), 1u)
        << messages.Text();
}

// Removing elements renumbers the rest and every list that named them.
TEST_F(ContainerTest, RemoveVertexElementsRenumbersLists) {
    cKRAutoRef<cGeometryDataContainer> c = NewContainer();
    const uint32_t a = c->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, 0);
    const uint32_t raw1 = c->AddVertexElement(nGeometryElement::kRawBoneWeight, 1, kGeometryFloat1, 0);
    const uint32_t b = c->AddVertexElement(nGeometryElement::kNormal, 0, kGeometryFloat3, 1);
    const uint32_t raw2 = c->AddVertexElement(nGeometryElement::kRawBoneWeight, 2, kGeometryFloat1, 0);
    c->AddElementList();
    c->AddElementList();
    for (uint32_t e : {raw2, b, a}) c->AddElementToList(0, e);
    for (uint32_t e : {raw1, raw2}) c->AddElementToList(1, e);
    auto entries = [&](uint32_t list) {
        cGeometryIndexRange range;
        c->GetListElements(&range, list);
        return Walk(range);
    };
    // Nothing matches: nothing changes.
    c->RemoveVertexElements(nGeometryElement::kRawBoneWeight, kGeometryFloat1, 1);
    EXPECT_EQ(c->GetVertexElementCount(), 4u);
    EXPECT_EQ(entries(0), (std::vector<uint16_t>{3, 2, 0}));

    c->RemoveVertexElements(nGeometryElement::kRawBoneWeight, kGeometryFloat1, 0);
    ASSERT_EQ(c->GetVertexElementCount(), 2u);
    sGeometryElementInfo info;
    EXPECT_EQ(c->GetVertexElement(&info, 1)->id, nGeometryElement::kNormal);
    EXPECT_EQ(info.index, 1u);
    EXPECT_EQ(entries(0), (std::vector<uint16_t>{1, 0}));
    EXPECT_TRUE(entries(1).empty());
    sGeometryListInfo list;
    EXPECT_EQ(c->GetElementList(&list, 0)->elementCount, 2u);
    EXPECT_EQ(c->GetElementList(&list, 1)->elementCount, 0u);
}

// Empty class arrays and kind 3 count 0 .. n-1; positions past the tables give nothing.
TEST_F(ContainerTest, CountingAndEmptyRanges) {
    cKRAutoRef<cGeometryDataContainer> c = NewContainer();
    c->AddElementList();
    c->SetListVertexCount(0, 4);
    const uint16_t surface[] = {7, 7, 8, 9};
    c->SetListClassIndices(0, kGeometrySurfaceClass, surface, 4);
    const struct {
        uint32_t kind;
        std::vector<uint16_t> walked;
        bool has;
    } cases[] = {{0, {0, 1, 2, 3}, false}, {1, {7, 7, 8, 9}, true}, {2, {0, 1, 2, 3}, false},
                 {3, {0, 1, 2, 3}, true},  {9, {0, 1, 2, 3}, false}};
    for (const auto& k : cases) {
        cGeometryIndexRange range;
        c->GetListClassIndices(&range, 0, k.kind);
        EXPECT_EQ(Walk(range), k.walked) << "kind " << k.kind;
        EXPECT_EQ(c->HasListClassIndices(0, k.kind), k.has) << "kind " << k.kind;
    }
    cGeometryIndexRange range;
    c->GetListClassIndices(&range, 0, 0);
    EXPECT_EQ(range.first->GetAt(2), 2u);
    range.first->Advance(3);
    EXPECT_EQ(range.first->Get(), 3u);
    c->GetVertexElementIndices(&range, 5);
    EXPECT_TRUE(Walk(range).empty());
    EXPECT_EQ(c->GetBoneBoundingMesh(3), nullptr);
    // A walk past an array's end reads zeros, never outside the array.
    c->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat1, 0);
    const float values[] = {1.5f, 2.5f};
    c->SetVertexElementData(0, 2, values, sizeof values, nullptr, 0);
    cGeometryFloatRange floats;
    c->GetFloatValues(&floats, 0);
    EXPECT_EQ(floats.first->GetAt(1), 2.5f);
    EXPECT_EQ(floats.first->GetAt(2), 0.0f);
    EXPECT_EQ(floats.first->GetAt(-1), 0.0f);
}

// A clone copies every table, duplicates the bounding mesh and shares the bone meshes.
TEST_F(ContainerTest, CloneDuplicatesTheMeshAndSharesBoneMeshes) {
    cKRAutoRef<cGeometryDataContainer> c = Load("f_gmdc", FixtureRecord("f_gmdc", 4));
    ASSERT_TRUE(c);
    // A one-triangle tree builds without tripping the tree builder's checks.
    testing::internal::CaptureStderr();
    c->SetBoundingMesh(Triangle(2.0f).Get());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Assert"), std::string::npos) << said;
    cKRAutoRef<cIGeometryDataContainer> copy;
    ASSERT_TRUE(c->Clone(cIGeometryDataContainer::kIID, copy.ReceiveVoid()));
    ASSERT_NE(copy->GetBoundingMesh(), nullptr);
    EXPECT_NE(copy->GetBoundingMesh(), c->GetBoundingMesh());
    EXPECT_EQ(MeshOf(copy->GetBoundingMesh()).vertices[0].z, 2.0f);
    EXPECT_EQ(MeshOf(copy->GetBoundingMesh()).indices, MeshOf(c->GetBoundingMesh()).indices);
    EXPECT_EQ(copy->GetBoneBoundingMesh(1), c->GetBoneBoundingMesh(1));
    EXPECT_EQ(copy->GetVertexElementCount(), 3u);
    EXPECT_EQ(copy->GetGroupCount(), 2u);
    EXPECT_STREQ(static_cast<cGeometryDataContainer*>(copy.Get())->GetName(), "");
    // Deep: changing the copy leaves the original alone.
    copy->SetGroupVertexIndices(0, nullptr, 0);
    sGeometryGroupInfo group;
    EXPECT_EQ(c->GetGroup(&group, 0)->indexCount, 6u);
    // Copying a list and a group into another container.
    cKRAutoRef<cGeometryDataContainer> target = NewContainer();
    target->AddElementList();
    c->CopyElementListTo(0, target.Get(), 0);
    c->CopyGroupTo(1, target.Get(), 0);
    sGeometryListInfo list;
    EXPECT_EQ(target->GetElementList(&list, 0)->vertexCount, 4u);
    EXPECT_STREQ(target->GetGroup(&group, 0)->name, "subset1");
    EXPECT_EQ(group.elementList, 0u);
}

}  // namespace
