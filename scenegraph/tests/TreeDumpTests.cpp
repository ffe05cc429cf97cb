#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/util/SGCompositionTreeDumper.h"
#include "scenegraph/util/SGLightTypeNames.h"
#include "scenegraph/util/SGNodeNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace treedumptest {

const std::string kBanner(80, '=');

std::string Totals(const char* counts) {
    // counts: ten digits, one per node type.
    const char* names[] = {"TransformNode", "BoundedNode",   "LightRefNode",     "ResourceNode",
                           "ShapeRefNode",  "RenderableNode", "PartitionNode",   "SceneNode",
                           "ViewerRefNodeBase", "ExplicitBoundNode"};
    std::string text = "[Node counts by type]";
    for (int i = 0; i < 10; ++i) text += std::string("\n  ") + names[i] + " count: " + counts[i];
    return text + "\n";
}

class TreeDumpTest : public nodetest::NodeFixture {
protected:
    // The dumper made by class id, writing to mText.
    cKRAutoRef<cISGCompositionTreeDumper> Dumper(uint32_t flags) {
        cKRAutoRef<cISGCompositionTreeDumper> dumper;
        EXPECT_TRUE(KRCreateInstance(cSGCompositionTreeDumper::kCLSID, dumper.Receive()));
        if (!dumper) return dumper;
        dumper->SetOutputStream(mText);
        dumper->SetFlags(flags);
        return dumper;
    }
    std::string Dump(cISGCompositionTreeDumper* dumper, cICompositionTreeNode* root) {
        cKRAutoRef<cISGNodeVisitor> visitor;
        EXPECT_TRUE(dumper->QueryInterface(cISGNodeVisitor::kIID, visitor.ReceiveVoid()));
        visitor->Visit(root);
        return mText->GetText();
    }
    cKRAutoRef<cICompositionTreeNode> Node(uint32_t classId, const char* name) {
        cKRAutoRef<cICompositionTreeNode> node;
        EXPECT_TRUE(KRCreateInstance(classId, node.Receive()));
        if (name) node->SetName(name);
        return node;
    }

    cKRAutoRef<cSGTextStringOStream> mText{new cSGTextStringOStream};
};

TEST_F(TreeDumpTest, OneCompositionNodeWithNoFlags) {
    cKRAutoRef<cISGCompositionTreeDumper> dumper = Dumper(0);
    ASSERT_TRUE(dumper);
    EXPECT_EQ(dumper->GetFlags(), 0u);
    const std::string expected = kBanner + "\n=" + std::string(31, ' ') + "Composition tree" + std::string(31, ' ') +
                                 "=\n" + kBanner + "\n\nComposition\n\n[Total num nodes: 1]\n" + Totals("0000000000");
    EXPECT_EQ(Dump(dumper, Node(cCompositionTreeNode::kCLSID, "root")), expected);
}

TEST_F(TreeDumpTest, NodesAreIndentedByDepthAndCountedByType) {
    // scene: [a: [b: [c]]]
    cKRAutoRef<cICompositionTreeNode> scene = Node(cSceneNode::kCLSID, "scene"),
                                      a = Node(cTransformNode::kCLSID, "a"), b = Node(cTransformNode::kCLSID, "b"),
                                      c = Node(cTransformNode::kCLSID, "c");
    ASSERT_TRUE(scene->AddChild(a));
    ASSERT_TRUE(a->AddChild(b));
    ASSERT_TRUE(b->AddChild(c));
    const std::string text = Dump(Dumper(cSGCompositionTreeDumper::kTag), scene);
    EXPECT_NE(text.find("\nScene [Tag scene]\n  Transform [Tag a]\n    Transform [Tag b]\n      Transform [Tag c]"),
              std::string::npos)
        << text;
    // Totals are indented one level below the last node printed.
    EXPECT_NE(text.find("[Total num nodes: 4]\n[Node counts by type]\n        TransformNode count: 4"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("BoundedNode count: 1"), std::string::npos);
    EXPECT_NE(text.find("PartitionNode count: 1"), std::string::npos);
    EXPECT_NE(text.find("SceneNode count: 1"), std::string::npos);
    EXPECT_NE(text.find("RenderableNode count: 0"), std::string::npos);
}

TEST_F(TreeDumpTest, MaskBitsAreNamedAndAppBitsNumbered) {
    cKRAutoRef<cICompositionTreeNode> node = Node(cTransformNode::kCLSID, "n");
    node->SetMaskBit(20, true);
    const std::string text = Dump(Dumper(cSGCompositionTreeDumper::kMaskBits), node);
    EXPECT_NE(text.find("\n  [Mask bits: 0x00100001]\n      kTransformNodeMaskBit\n      App bit 20"),
              std::string::npos)
        << text;
}

class RefuseNamed final : public cKRUnknownOf<cISGDumpFilter> {
public:
    explicit RefuseNamed(const char* name) : mName(name) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    bool Accept(cICompositionTreeNode* node) override { return mName != (node->GetName() ? node->GetName() : ""); }

private:
    std::string mName;
};

TEST_F(TreeDumpTest, AFilterRefusingTheRootStillPrintsItsChildren) {
    cKRAutoRef<cICompositionTreeNode> root = Node(cTransformNode::kCLSID, "root"), child = Node(cTransformNode::kCLSID, "kid");
    ASSERT_TRUE(root->AddChild(child));
    cKRAutoRef<cISGCompositionTreeDumper> dumper = Dumper(cSGCompositionTreeDumper::kTag);
    dumper->SetFilter(new RefuseNamed("root"));
    const std::string text = Dump(dumper, root);
    EXPECT_NE(text.find("Composition tree (filtered)"), std::string::npos);
    EXPECT_EQ(text.find("[Tag root]"), std::string::npos);
    EXPECT_NE(text.find("\n  Transform [Tag kid]"), std::string::npos) << text;
    EXPECT_NE(text.find("[Total num nodes: 1]"), std::string::npos);
}

// A spot light's node: its attributes with their values, then the light with its colours
// scaled and its cone; a shape reference node's display-list flags before its tag.
TEST_F(TreeDumpTest, LightsListTheirAttributesAndTheirLightsData) {
    cKRAutoRef<cICompositionTreeNode> lamp = Node(cLightRefNode::kCLSID, "lamp");
    cKRAutoRef<cILight> light;
    ASSERT_TRUE(KRCreateInstance(cSpotLight::kCLSID, light.Receive()));
    light->SetName("spot1");
    cIStandardLight* spot = light->GetStandardLight();
    ASSERT_NE(spot, nullptr);
    spot->SetColor({1.0f, 0.5f, 0.25f});
    spot->SetDiffuseScale(2.0f);
    spot->SetRelSpecularScale(0.5f);
    spot->SetConeAngle(0.75f);
    spot->SetConePenumbra(0.25f);
    spot->SetFalloffRate(3.0f);
    spot->SetRange(40.0f);
    cKRAutoRef<cILightRefNode> lampRef;
    ASSERT_TRUE(lamp->QueryInterface(cILightRefNode::kIID, lampRef.ReceiveVoid()));
    lampRef->SetLight(light);
    cKRAutoRef<cICompositionTreeNode> shapes = Node(cShapeRefNode::kCLSID, "shapes");
    ASSERT_TRUE(lamp->AddChild(shapes));
    const uint32_t flags = cSGCompositionTreeDumper::kTag | cSGCompositionTreeDumper::kAttributes |
                           cSGCompositionTreeDumper::kLight | cSGCompositionTreeDumper::kDisplayListFlags;
    const std::string text = Dump(Dumper(flags), lamp);
    const std::string expected =
        "\nLightRef [Tag lamp]"
        "\n  [kLightDiffuseScale attributes]\n   #0 lightsGroup::diffuseScale 2"
        "\n  [kLightRelSpecularScale attributes]\n   #0 lightsGroup::relSpecularScale 0.5"
        "\n  [kLightColor attributes]\n   #0 lightsGroup::color 1 0.5 0.25"
        "\n  [kLightFalloffRate attributes]\n   #0 lightsGroup::falloffRate 3"
        "\n  [kLightRange attributes]\n   #0 lightsGroup::range 40"
        "\n  [kLightConeAngle attributes]\n   #0 lightsGroup::coneAngle 0.75"
        "\n  [kLightConePenumbra attributes]\n   #0 lightsGroup::conePenumbra 0.25"
        "\n  ->Light  [Tag spot1]\n    [spot]"
        "\n     Diffuse color  2 1 0.5\n     Specular color 1 0.5 0.25"
        "\n     ConeAngle 0.75\n     Penumbra 0.25\n     FalloffRate 3\n     Range 40"
        "\n  ShapeRef [GeomDisplayListFlags 0] [Tag shapes]\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // Without a light nothing of the light section is written.
    lampRef->SetLight(nullptr);
    mText = new cSGTextStringOStream;
    EXPECT_EQ(Dump(Dumper(flags), lamp).find("->Light"), std::string::npos);
}

// A viewer reference node: its view count in the head, its clear settings, then each view's
// viewport, clip planes, field of view in degrees, centre of projection and eye placement.
TEST_F(TreeDumpTest, ViewersListTheirClearSettingsAndViews) {
    cKRAutoRef<cICompositionTreeNode> node = Node(cViewerRefNode::kCLSID, "eye");
    cKRAutoRef<cIViewerRefNodeStandard> viewer;
    ASSERT_TRUE(node->QueryInterface(cIViewerRefNodeStandard::kIID, viewer.ReceiveVoid()));
    viewer->SetViewCount(2);
    viewer->SetViewport(1, 0.25f, 0.0f, 0.5f, 1.0f);
    viewer->SetZRange(1, 0.125f, 0.75f);
    viewer->SetNearFarClip(1, 2.0f, 50.0f);
    viewer->SetProjectionOffset(1, 0.5f, -0.25f);
    cKRRigidTransform offset;
    offset.translation = {1.0f, 2.0f, 3.0f};
    viewer->SetEyeOffset(1, offset);
    const std::string text = Dump(Dumper(cSGCompositionTreeDumper::kTag | cSGCompositionTreeDumper::kViewerClear), node);
    // The identity's Euler angles come out as (0, -0, 0), as in the transform section.
    const std::string expected =
        "\nViewerRef [View count: 2] [Tag eye]"
        "\n   Clear flags:3 ARGB:(0.0,0.0,0.0,0.0) Z:1 Stencil:0"
        "\n  ->View #0"
        "\n     Viewport X:0, Y:0, W:1, H:1, Zmin:0, Zmax:1"
        "\n     Near clip:1, far clip:100"
        "\n     FOV:60"
        "\n     COP:(0,0)"
        "\n     RelTf trans:(0,0,0) rot:0,-0,0)"
        "\n  ->View #1"
        "\n     Viewport X:0.25, Y:0, W:0.5, H:1, Zmin:0.125, Zmax:0.75"
        "\n     Near clip:2, far clip:50"
        "\n     FOV:60"
        "\n     COP:(0.5,-0.25)"
        "\n     RelTf trans:(1,2,3) rot:0,-0,0)\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(TreeDumpTest, AddressesArePrintedWhole) {
    cKRAutoRef<cICompositionTreeNode> node = Node(cTransformNode::kCLSID, "n");
    const std::string text = Dump(Dumper(cSGCompositionTreeDumper::kAddress), node);
    char address[40];
    std::snprintf(address, sizeof address, "[Addr 0x%08llx]",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(node.Get())));
    EXPECT_NE(text.find(address), std::string::npos) << text;
}

TEST(TreeDumpNames, TablesAnswerUnknownPastTheirEnds) {
    EXPECT_STREQ(GetMaskBitName(13), "kPartitioningUpdateReqMaskBit");
    EXPECT_STREQ(GetMaskBitName(14), "Unknown App Bit");
    EXPECT_STREQ(GetNodeTypeName(9), "ExplicitBoundNode");
    EXPECT_STREQ(GetNodeTypeName(10), "UNKNOWN");
    EXPECT_STREQ(GetLightTypeName(12), "UNKNOWN");
    EXPECT_FLOAT_EQ(RadiansToDegrees(1.0f), 57.29578f);
}

// The director's class table: row, class id, class.
struct sDirectorRow {
    uint32_t row;
    uint32_t classId;
    const char* name;
};
constexpr sDirectorRow kDirectorRows[] = {
    {1, 0x65074b5e, "cKRSceneGraphSystem"},
    {2, 0xe5259c1b, "cKRSceneGraphResourceFactory"},
    {3, 0x25232b11, "cSceneNode"},
    {4, 0xe519c933, "cResourceNode"},
    {5, 0xfc700d40, "cCompositionTreeNode"},
    {6, 0x65246462, "cTransformNode"},
    {7, 0x5d3a239c, "cExplicitBoundNode"},
    {8, 0xebfda967, "cLooseOctreePartitionNode"},
    {9, 0x65245517, "cShapeRefNode"},
    {10, 0xfc6eb1f7, "cShape"},
    {11, 0x253d2018, "cLightRefNode"},
    {12, 0xc9c81b9b, "cAmbientLight"},
    {13, 0xc9c81ba3, "cDirectionalLight"},
    {14, 0xc9c81ba9, "cPointLight"},
    {15, 0xc9c81bad, "cSpotLight"},
    {16, 0x6a97042f, "cEnvironmentCubeLight"},
    {17, 0xac06a66f, "cLinearFogLight"},
    {18, 0xac06a676, "cDrawStateLight"},
    {19, 0xdca76dbb, "cViewerRefNode"},
    {20, 0x0c152b8e, "cViewerRefNodeRecursive"},
    {21, 0xbca76ddc, "cViewer"},
    {22, 0x7ba3838c, "cGeometryNode"},
    {23, 0xac4f8687, "cGeometryDataContainer"},
    {24, 0xbbf93bbe, "cSGCompositionTreeDumper"},
    {25, 0x9bffc10d, "cIndexedMeshBuilder"},
    {26, 0xdcdda078, "cCompactorBuilder"},
    {27, 0x1cfeceb8, "cBoundingVolumeBuilder"},
    {28, 0x5d054225, "cTangentSpaceBuilder"},
    {29, 0x5ce7e026, "cProcessDeformationsBuilder"},
    {30, 0xac689a41, "cAlphaSortBuilder"},
    {31, 0x4d87df09, "cOptimizedGeometryBuilder"},
    {32, 0x5ca10ca7, "cSGNamedNodeCollector"},
    {33, 0x9d054f52, "cSGNodeCollector"},
    {34, 0x9a809646, "cTagExtension"},
    {35, 0xfca0e8b3, "cSkinExtension"},
    {36, 0xe9075bc5, "cBoneDataExtension"},
    {37, 0x6a836d56, "cDataListExtension"},
    {38, 0x49d02f15, "cKRDisplayList"},
    {39, 0x0bcf4e33, "cKRDisplayListHandle"},
    {40, 0x4973819d, "cKRNameIndexRegistry"},
    {41, 0xebfb3834, "cKRSceneGraphShader"},
    {42, 0x7c17ff25, "cKRMaterialShaderSet"},
    {43, 0x6ced5005, "cKRClipSpaceRectRenderer"},
    {44, 0xaad7c8cf, "cKRMaterialAttributeTable"},
    {45, 0x49596978, "cMaterialDefinition"},
    {46, 0x1c4a276c, "cImageData"},
    {47, 0xed534136, "cLevelInfo"},
    {48, 0x2a956dad, "cKRResourceTextureInit"},
    {49, 0x4a956dd2, "cKRResourceTextureInit"},
    {50, 0x2b96cc2b, "cKRRenderTargetTextureInit"},
    {51, 0x6b81dfe9, "cKRImageTextureInit"},
    {52, 0x2c674b2c, "cKRLODManager"},
    {53, 0x8c6828aa, "cKRLODCommandParser"},
    {54, 0x2d2f66ad, "cShaderControllerContextPredicate"},
    {55, 0xaa60fff1, "cShaderControllerBindConstants"},
    {56, 0xec181829, "cShaderControllerRenderTarget"},
    {57, 0xad081810, "cShaderControllerForceDepthTestFail"},
    {58, 0x6df17b6f, "cShaderControllerReflectionStencil"},
    {59, 0xec0819ae, "cShaderControllerFFLighting"},
    {60, 0x0ba655e3, "cShaderControllerLightRadiance"},
    {61, 0x4c168c03, "cShaderControllerNonStandardLight"},
    {62, 0xca0ca1d9, "cShaderControllerFixedFunctionPass"},
    {63, 0x2a8b1e9b, "cShaderControllerTextureLightColor"},
    {64, 0xab94424b, "cShaderControllerFFScaleModelTransform"},
    {65, 0x89ff754b, "cShaderControllerFFMatCoef"},
    {66, 0x9cb89ab9, "cShaderControllerAnimAlpha"},
    {67, 0x8aa6d94b, "cShaderControllerFFTextureMatrix"},
    {68, 0x1c992c0e, "cShaderControllerTextureMatrixAnimation"},
    {69, 0x7ca91c19, "cShaderControllerTextureTileAnimation"},
    {70, 0x2c4cc940, "cShaderControllerSendNotifyString"},
    {71, 0xcd30a7c0, "cShaderControllerFFDepthOffset"},
    {72, 0x2a5fe3e7, "cSGVolumeHitVisitor"},
    {73, 0x6a7b33c3, "cSGDataList"},
};
// Rows not bound yet: the geometry and materials rows, which their own libraries add.
constexpr uint32_t kUnboundRows[] = {22, 23, 25, 26, 27, 28, 29, 30, 31, 38, 39, 41, 42, 43, 44, 45, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};

bool IsBoundByDirector(uint32_t classId) {
    cIKRUnknown* object = nullptr;
    if (!GetKRSceneGraphCOMDirector()->GetClassObject(classId, cIKRUnknown::kIID, reinterpret_cast<void**>(&object)))
        return false;
    object->Release();
    return true;
}

// Every other row is bound; a listed row that has become bound is named so the list can
// shrink.
TEST_F(TreeDumpTest, TheDirectorBindsEverySceneGraphRow) {
    ASSERT_EQ(std::size(kDirectorRows), 73u);
    for (const sDirectorRow& row : kDirectorRows) {
        const bool listed = std::find(std::begin(kUnboundRows), std::end(kUnboundRows), row.row) != std::end(kUnboundRows);
        const bool bound = IsBoundByDirector(row.classId);
        if (!listed) {
            EXPECT_TRUE(bound) << "unbound row " << row.row << ": " << row.name;
        }
        if (listed && bound) std::printf("row %u (%s) is bound now\n", row.row, row.name);
    }
}

}  // namespace treedumptest
