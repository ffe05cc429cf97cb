// The shape reference node over shapes of real geometry nodes built through the
// indexed-mesh builder: morph weights by name, the bone table against Eigen's composition
// of the skeleton, the shape colour, the parameter block, its record and the hand-over to
// a recording display list.
#include "framework/com/KRTypedValue.h"
#include "geometry/tests/NodeTestSupport.h"
#include "geometry/tests/RecordingShapeList.h"
#include "math/KRFrustum.h"
#include "scenegraph/geometry/IIndexedMeshBuilder.h"
#include "scenegraph/geometry/IGeometryParts.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/SGDisplayListInterfaces.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/util/SGAttributeByNames.h"

#include <Eigen/Geometry>

#include <string>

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

class ShapeRefNodeTest : public GeometryFixture {};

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
    cKRAutoRef<RecordingShapeList> list(new RecordingShapeList);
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

}  // namespace
