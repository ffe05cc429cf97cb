// The shape reference node over shapes of real geometry nodes built through the
// indexed-mesh builder: morph weights by name, the bone table against Eigen's composition
// of the skeleton, the shape colour, the parameter block, its record and the hand-over to
// a recording display list.
#include "framework/com/KRTypedValue.h"
#include "geometry/tests/NodeTestSupport.h"
#include "math/KRFrustum.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/RecordingDisplayList.h"
#include "scenegraph/tests/SpatialTestSupport.h"
#include "scenegraph/walks/SGAttributeByNames.h"

#include <Eigen/Geometry>

#include <string>
#include <vector>

using namespace geomtest;
using namespace nodetest;

namespace {

// A view whose clip space is the world's.
class IdentityView final : public cISGDrawContext {
public:
    explicit IdentityView(cIDisplayList* list) : mList(list) { cKRFrustum::SetFromMatrix(mPlanes, mProjection); }
    const Matrix4f& GetViewProjection() override { return mProjection; }
    bool Accepts(cIRenderableNode*) override { return true; }
    cIDisplayList* GetDisplayList() override { return mList; }
    cIRenderableNode* GetViewingNode() override { return nullptr; }
    Vector3f GetEyePosition() override { return {}; }
    const cKRTransform& GetViewTransform() override { return mTransform; }
    const tKRFrustumPlanes& GetFrustumPlanes() override { return mPlanes; }

private:
    Matrix4f mProjection = Matrix4f::Identity();
    cIDisplayList* mList;
    cKRTransform mTransform;
    tKRFrustumPlanes mPlanes{};
};

struct sMeshSpec {
    std::vector<std::pair<std::string, std::string>> morphs;
    int32_t bones = 0;
};

// A geometry node built by an indexed-mesh builder made by class id: one triangle in part
// "body", the morph targets named as given, the bones at rest at the origin.
cKRAutoRef<cIGeometryNode> BuiltGeometry(const sMeshSpec& spec) {
    cKRAutoRef<cIGeometryNode> node;
    EXPECT_TRUE(KRCreateInstance(kNodeType, node.Receive()));
    cKRAutoRef<cIGeometryBuilder> builder;
    EXPECT_TRUE(KRCreateInstance(kIndexedMeshBuilderCLSID, builder.Receive()));
    node->AddBuilder(builder);
    void* face = nullptr;
    EXPECT_TRUE(builder->QueryInterface(cIIndexedMeshBuilder::kIID, &face));
    builder->Release();
    auto* mesh = static_cast<cIIndexedMeshBuilder*>(face);
    mesh->BeginMesh(false);
    if (spec.bones) mesh->SetBoneCount(spec.bones);
    mesh->SetMorphTargetCount(int32_t(spec.morphs.size()));
    for (size_t i = 0; i < spec.morphs.size(); ++i)
        mesh->SetMorphTargetNames(int32_t(i), spec.morphs[i].first.c_str(), spec.morphs[i].second.c_str());
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int32_t v = 0; v < 3; ++v) {
        mesh->AddPosition(corners[v]);
        for (int32_t bone = 0; bone < spec.bones; ++bone) mesh->AddBoneInfluence(bone, v, 1.0f / float(spec.bones));
        for (size_t m = 0; m < spec.morphs.size(); ++m) mesh->AddPositionMorphDelta(int32_t(m), v, {0, 0, 1});
    }
    mesh->SetGroupName("body");
    const int32_t triangle[] = {0, 1, 2};
    mesh->BeginPolygon();
    mesh->AddIndices(0x01, 3, triangle, 0);
    mesh->EndPolygon();
    mesh->EndMesh();
    return node;
}

cKRAutoRef<cShape> ShapeOf(const sMeshSpec& spec) {
    cKRAutoRef<cIShape> shape;
    cShape::Create()->QueryInterface(cIShape::kIID, shape.ReceiveVoid());
    shape->AddGeometry(BuiltGeometry(spec), 0);
    return cKRAutoRef<cShape>(static_cast<cShape*>(shape.Get()));
}

cKRAutoRef<cShapeRefNode> NewRefNode() {
    cKRAutoRef<cIRenderableNode> node;
    cShapeRefNode::Create()->QueryInterface(cIRenderableNode::kIID, node.ReceiveVoid());
    return cKRAutoRef<cShapeRefNode>(static_cast<cShapeRefNode*>(node.Get()));
}

class ShapeRefNodeTest : public GeometryFixture {
protected:
    // The node of a collection record from the encoder: a node of that version showing a
    // shape whose level 0 is the geometry stored as "body_gmnd", with that many stored
    // weights and material bytes.
    cKRAutoRef<cShapeRefNode> ReadNode(int32_t version, uint32_t weights, uint32_t materialBytes) {
        const Bytes record = FromHex(RunTestScript("sgrecord.py", {"shaperef", "room_cres", std::to_string(version),
                                                                   "body_gmnd", std::to_string(weights),
                                                                   std::to_string(materialBytes)}));
        mRoom = sgtest::LoadFromSegment<cIResourceNode, cIResourceNode>(mManager, mSegment, "room_cres",
                                                                        cResourceNode::kCLSID, record);
        if (!mRoom) return {};
        return cKRAutoRef<cShapeRefNode>(dynamic_cast<cShapeRefNode*>(mRoom->GetFirstChild()));
    }
    cKRAutoRef<cIResourceNode> mRoom;
};

TEST_F(ShapeRefNodeTest, MorphWeightsAreNamedAndKeptByName) {
    auto node = NewRefNode();
    node->AddShape(ShapeOf({{{"a", "b"}, {"c", "d"}}, 0}));
    ASSERT_EQ(node->GetMorphCount(), 2u);
    EXPECT_STREQ(node->GetMorphNames()[0].GetString(), "a::b");
    EXPECT_STREQ(node->GetMorphNames()[1].GetString(), "c::d");
    cKRTypedFloat1 weight(0.5f);
    node->SetAttribute(kMorphWeight, 1, &weight);
    EXPECT_EQ(node->GetFlags() & cShapeRefNode::kFlagMorphing, cShapeRefNode::kFlagMorphing);
    // A second shape with new targets keeps c::d's weight and appends zero weights.
    node->AddShape(ShapeOf({{{"e", "f"}}, 0}));
    ASSERT_EQ(node->GetMorphCount(), 3u);
    EXPECT_EQ(node->GetMorphWeights(), (std::vector<float>{0.0f, 0.5f, 0.0f}));
}

// Searches and channel outlets read every node's rows as sSGAttributeGroupRow.
TEST_F(ShapeRefNodeTest, MorphRowsAreAttributeGroupRowsThatSearchesFind) {
    auto node = NewRefNode();
    node->AddShape(ShapeOf({{{"a", "b"}, {"c", "d"}}, 0}));
    sSGAttributeGroupRange range;
    node->GetAttributeGroupRange(&range, kMorphWeight);
    const auto* rows = static_cast<const sSGAttributeGroupRow*>(range.begin);
    ASSERT_EQ(static_cast<const sSGAttributeGroupRow*>(range.end) - rows, 2);
    EXPECT_EQ(rows[1].group, "c");
    EXPECT_STREQ(rows[1].name, "d");
    EXPECT_EQ(FindAttributeGroupElement(static_cast<cIRenderableNode*>(node.Get()), kMorphWeight, "C", "D"), 1);
}

TEST_F(ShapeRefNodeTest, ThreeHundredMorphTargetsAreCountedWithoutWrapping) {
    sMeshSpec spec;
    for (int i = 0; i < 300; ++i) spec.morphs.emplace_back("g", "m" + std::to_string(i));
    auto node = NewRefNode();
    node->AddShape(ShapeOf(spec));
    EXPECT_EQ(node->GetMorphCount(), 300u);
    EXPECT_EQ(node->GetMorphWeights().size(), 300u);
    cKRTypedFloat1 weight(0.25f);
    node->SetAttribute(kMorphWeight, 299, &weight);
    cKRTypedFloat1 read;
    node->GetAttribute(&read, kMorphWeight, 299);
    EXPECT_EQ(read.values[0], 0.25f);
}

// Stored weights apply only when their count is the shapes' morph count; otherwise they
// are skipped (with their names from version 21 on) and what follows still reads.
TEST_F(ShapeRefNodeTest, StoredWeightsOfAnotherCountAreSkipped) {
    cKRAutoRef<cIGeometryNode> geometry = BuiltGeometry({{{"a", "b"}, {"c", "d"}}, 0});
    ASSERT_FALSE(sgtest::SaveToSegment(mManager, mSegment, dynamic_cast<cGeometryNode*>(geometry.Get()), "body_gmnd",
                                       kNodeType)
                     .empty());
    constexpr uint32_t kStoredColor = 0x11223344;
    struct sCase {
        int32_t version;
        uint32_t weights;
        uint32_t materialBytes;
        std::vector<float> expected;
        uint32_t color;
    };
    const sCase cases[] = {
        {20, 3, 0, {0, 0}, kStoredColor},  // 12 bytes skipped, no names
        {21, 3, 0, {0, 0}, kStoredColor},  // skipped with the three names
        {21, 2, 5, {1, 2}, kStoredColor},  // material bytes without a block skipped
        {19, 2, 0, {1, 2}, cShapeRefNode::kWhite},
        {19, 1, 0, {0, 0}, cShapeRefNode::kWhite},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << ", " << c.weights << " weights");
        cKRAutoRef<cShapeRefNode> node = ReadNode(c.version, c.weights, c.materialBytes);
        ASSERT_TRUE(node);
        ASSERT_EQ(node->GetMorphCount(), 2u);
        EXPECT_EQ(node->GetMorphWeights(), c.expected);
        EXPECT_EQ(node->GetShapeColor(), c.color);
        EXPECT_EQ((node->GetFlags() & cShapeRefNode::kFlagMorphing) != 0, c.expected[0] != 0.0f);
    }
}

TEST_F(ShapeRefNodeTest, ShapeColorPacksRowZeroOnly) {
    auto node = NewRefNode();
    const cKRTypedFloat4 color(1.0f, 0.5f, 0.0f, 2.0f);
    node->SetAttribute(kShapeColor, 1, &color);
    EXPECT_EQ(node->GetShapeColor(), cShapeRefNode::kWhite);
    node->SetAttribute(kShapeColor, 0, &color);
    EXPECT_EQ(node->GetShapeColor(), 0xFF8000FFu);
    cKRTypedFloat4 read;
    node->GetAttribute(&read, kShapeColor, 0);
    EXPECT_EQ(read.values[0], 1.0f);
    EXPECT_FLOAT_EQ(read.values[1], 128.0f / 255.0f);
    EXPECT_EQ(read.values[2], 0.0f);
    EXPECT_EQ(read.values[3], 1.0f);
}

TEST_F(ShapeRefNodeTest, ABlockComesOnlyWithBonesOrMaterials) {
    auto plain = NewRefNode();
    plain->AddShape(ShapeOf({{}, 0}));
    EXPECT_FALSE(plain->HasParameterBlock());
    EXPECT_EQ(plain->GetMaterialDataSize(), 0u);
    auto skinned = NewRefNode();
    skinned->AddShape(ShapeOf({{}, 2}));
    EXPECT_TRUE(skinned->HasParameterBlock());
    EXPECT_EQ(skinned->GetBones().size(), 2u);
}

// The bone table: every bone under the skeleton root gets its accumulated transform,
// as Eigen composes the same local transforms.
TEST_F(ShapeRefNodeTest, BoneTableComposesTheSkeleton) {
    cKRAutoRef<cITransformNode> root, upper, lower;
    for (auto* node : {&root, &upper, &lower})
        cTransformNode::Create()->QueryInterface(cITransformNode::kIID, node->ReceiveVoid());
    const cKRRigidTransform rootPlace{{1, 2, 3}, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}};
    const cKRRigidTransform upperLocal{{0, 1, 0}, {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)}};
    const cKRRigidTransform lowerLocal{{0, 0, 2}, {0, 0, 0, 1}};
    root->SetBoneID(0);
    root->SetLocalRigidTransform(rootPlace);
    upper->SetBoneID(1);
    upper->SetLocalRigidTransform(upperLocal);
    lower->SetBoneID(2);
    lower->SetLocalRigidTransform(lowerLocal);
    ASSERT_TRUE(root->AddChild(upper.Get()));
    ASSERT_TRUE(upper->AddChild(lower.Get()));
    auto node = NewRefNode();
    ASSERT_TRUE(root->AddChild(node.Get()));
    node->AddShape(ShapeOf({{}, 3}));

    const auto Eig = [](const cKRRigidTransform& t) {
        Eigen::Isometry3f m = Eigen::Isometry3f::Identity();
        m.translate(Eigen::Vector3f(t.translation.x, t.translation.y, t.translation.z));
        m.rotate(Eigen::Quaternionf(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z));
        return m;
    };
    // A child's world placement applies its local transform first, then its parent's.
    const Eigen::Isometry3f expected[3] = {Eig(rootPlace), Eig(rootPlace) * Eig(upperLocal),
                                           Eig(rootPlace) * Eig(upperLocal) * Eig(lowerLocal)};
    const std::vector<cKRRigidTransform>& bones = node->GetBones();
    ASSERT_EQ(bones.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Eigen::Vector3f t = expected[i].translation();
        EXPECT_NEAR(bones[i].translation.x, t.x(), 1e-5f);
        EXPECT_NEAR(bones[i].translation.y, t.y(), 1e-5f);
        EXPECT_NEAR(bones[i].translation.z, t.z(), 1e-5f);
        const Eigen::Quaternionf q(expected[i].rotation());
        const float dot = q.w() * bones[i].rotation.w + q.x() * bones[i].rotation.x + q.y() * bones[i].rotation.y +
                          q.z() * bones[i].rotation.z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
    ASSERT_TRUE(root->RemoveChild(node.Get()));
}

TEST_F(ShapeRefNodeTest, ViewsGetTheInstanceAndFramesTheParts) {
    auto node = NewRefNode();
    auto shape = ShapeOf({{{"a", "b"}}, 0});
    node->AddShape(shape);
    cKRAutoRef<spatialtest::RecordingDisplayList> list(new spatialtest::RecordingDisplayList);
    IdentityView view(list.Get());
    node->UpdateCachedSpatialData(cKRRigidTransform{}, nullptr, 0);
    EXPECT_TRUE(node->AddToView(&view, cShapeRefNode::kModeNoCull));
    ASSERT_EQ(list->instances.size(), 1u);
    EXPECT_EQ(list->instances[0].node, static_cast<cIRenderableNode*>(node.Get()));
    EXPECT_EQ(list->instances[0].mode, cShapeRefNode::kModeNoCull);

    cKRRenderContext context;
    context.owner = list.Get();
    EXPECT_TRUE(node->Render(&context, 0));
    ASSERT_EQ(list->geometries.size(), 1u);
    EXPECT_EQ(list->geometries[0].geometry, shape->GetFirstGeometry()->GetGeometryParts());
    EXPECT_EQ(list->geometries[0].submission.weights, node->GetMorphWeights().data());
    EXPECT_EQ(list->geometries[0].submission.bones, nullptr);
}

using spatialtest::Sphere;

// A shape of the built triangle whose geometry's bone volumes are the given ones (null
// entries allowed).
cKRAutoRef<cShape> ShapeWithVolumes(const sMeshSpec& spec, const std::vector<cIKRUnknown*>& volumes) {
    cKRAutoRef<cShape> shape = ShapeOf(spec);
    shape->GetFirstGeometry()->SetBoneVolumes(uint32_t(volumes.size()), volumes.data());
    return shape;
}

cKRRigidTransform At(const Vector3f& where) { return cKRRigidTransform{where, {0, 0, 0, 1}}; }

// The node at x = 10 with a sphere of radius 0.5 at (0, 0, 3) in its space as its volume.
// Without a device the geometry measures no bone boxes, so the node's box is the point
// at its placement: a query must meet that, then the placed volume; the nearest hit
// needs the volume only.
TEST_F(ShapeRefNodeTest, QueriesMeetThePlacedBoxThenThePlacedVolume) {
    cKRAutoRef<cKRSphereVolume> volume = Sphere({0, 0, 3}, 0.5f);
    auto node = NewRefNode();
    node->AddShape(ShapeWithVolumes({{}, 0}, {static_cast<cIKRIntersectionVolume*>(volume.Get())}));
    node->UpdateCachedSpatialData(At({10, 0, 0}), nullptr, 0);
    struct sCase {
        Vector3f centre;
        float radius;
        bool meets;
    };
    const sCase cases[] = {
        {{10, 0, 1.5f}, 1.6f, true},   // the box and the volume
        {{10, 0, 0}, 0.2f, false},     // the box only
        {{10, 0, 3}, 0.2f, false},     // the volume only
        {{0, 0, 1.5f}, 1.6f, false},   // where the node would be unplaced
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "query at z " << c.centre.z << ", radius " << c.radius);
        EXPECT_EQ(node->IntersectsQuery(Sphere(c.centre, c.radius)), c.meets);
        cKRAutoRef<cKRSphereVolume> local = Sphere({0, 0, 0}, c.radius);
        EXPECT_EQ(node->IntersectsVolume(local, SGTransformOf(At(c.centre))), c.meets);
    }
    // Rays along +z from z = -5: the nearest hit lowers the distance only when nearer.
    struct sRay {
        float x;
        float start;
        bool hit;
        float distance;
    };
    const sRay rays[] = {
        {10.0f, 100.0f, true, 7.5f},
        {10.3f, 100.0f, true, 7.6f},  // away from the box, yet the volume is hit
        {10.0f, 3.0f, false, 3.0f},   // farther than the distance given
        {11.0f, 100.0f, false, 100.0f},
    };
    for (const sRay& r : rays) {
        SCOPED_TRACE(::testing::Message() << "ray at x " << r.x << ", distance " << r.start);
        cKRAutoRef<cKRLinearVolume2> ray = spatialtest::NewVolume<cKRLinearVolume2>();
        *ray->GetData() = {{r.x, 0, -5}, {0, 0, 1}};
        float distance = r.start;
        EXPECT_EQ(node->IntersectNearest(&distance, ray), r.hit);
        EXPECT_NEAR(distance, r.distance, 1e-4f);
    }
}

// With a bone table each volume is placed by its bone and a null volume is passed over.
TEST_F(ShapeRefNodeTest, SkinnedQueriesPlaceEachVolumeByItsBone) {
    cKRAutoRef<cKRSphereVolume> volume = Sphere({0, 0, 0}, 0.5f);
    auto node = NewRefNode();
    node->AddShape(ShapeWithVolumes({{}, 2}, {nullptr, static_cast<cIKRIntersectionVolume*>(volume.Get())}));
    ASSERT_EQ(node->GetBones().size(), 2u);
    const sSGBoneEntry bones[] = {{nullptr, 0, At({0, 0, 0})}, {nullptr, 1, At({20, 0, 0})}};
    node->UpdateCachedSpatialData(At({0, 0, 0}), bones, 2);
    EXPECT_EQ(node->GetBones()[1].translation.x, 20.0f);
    EXPECT_TRUE(node->IntersectsQuery(Sphere({10, 0, 0}, 10.1f)));
    EXPECT_FALSE(node->IntersectsQuery(Sphere({0, 0, 0}, 1.0f)));
    cKRAutoRef<cKRLinearVolume2> ray = spatialtest::NewVolume<cKRLinearVolume2>();
    *ray->GetData() = {{20, 0, -5}, {0, 0, 1}};
    float distance = 100.0f;
    EXPECT_TRUE(node->IntersectNearest(&distance, ray));
    EXPECT_NEAR(distance, 4.5f, 1e-4f);
    *ray->GetData() = {{0, 0, -5}, {0, 0, 1}};
    EXPECT_FALSE(node->IntersectNearest(&distance, ray));
}

// A node without shapes (or whose shapes give no box) has a zero-size box where it is placed.
TEST_F(ShapeRefNodeTest, WithoutABoxTheNodeIsAPointAtItsPlace) {
    auto empty = NewRefNode();
    auto boxless = NewRefNode();
    boxless->AddShape(ShapeOf({{}, 0}));
    for (cShapeRefNode* node : {empty.Get(), boxless.Get()}) {
        node->UpdateCachedSpatialData(At({10, 2, 3}), nullptr, 0);
        cKRBoundingBox box;
        node->GetWorldBox(&box);
        EXPECT_EQ(box.min, (Vector3f{10, 2, 3}));
        EXPECT_EQ(box.max, (Vector3f{10, 2, 3}));
    }
}

std::vector<std::pair<std::string, std::string>> RowsOf(cShapeRefNode* node, uint32_t attributeId) {
    sSGAttributeGroupRange range;
    node->GetAttributeGroupRange(&range, attributeId);
    std::vector<std::pair<std::string, std::string>> rows;
    const auto* end = static_cast<const sSGAttributeGroupRow*>(range.end);
    for (auto* row = static_cast<const sSGAttributeGroupRow*>(range.begin); row != end; ++row)
        rows.emplace_back(row->group, row->name);
    return rows;
}

// Row names and counts: morph rows by shape in order, one colour row, no material rows
// without a parameter block, an empty entry for an id the node does not know.
TEST_F(ShapeRefNodeTest, AttributeRowsAreNamedAndCounted) {
    auto node = NewRefNode();
    node->AddShape(ShapeOf({{{"a", "b"}, {"c", "d"}}, 0}));
    node->AddShape(ShapeOf({{{"e", "f"}}, 0}));
    using tRows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(RowsOf(node, kMorphWeight), (tRows{{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    EXPECT_EQ(RowsOf(node, kShapeColor), (tRows{{"shapeRefGroup", "shapeColor"}}));
    struct sCase {
        uint32_t id;
        uint32_t rows;
        const char* name;
    };
    const sCase cases[] = {{kMorphWeight, 3, "MorphWeight"},       {kShapeColor, 1, "ShapeColor"},
                           {kMaterialFloat1, 0, "MaterialFloat1"}, {kMaterialFloat4, 0, "MaterialFloat4"},
                           {0x12345678, 0, ""}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sKREventType info;
        node->FindAttributeInfo(&info, c.id);
        EXPECT_EQ(info.id, c.name[0] ? c.id : 0u);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.parameterCount, c.rows);
        if (c.id == kMaterialFloat1 || c.id == kMaterialFloat4) {
            EXPECT_TRUE(RowsOf(node, c.id).empty());
        }
    }
}

}  // namespace
