/*
 * Checks the text that the composition tree dumper writes for small trees, together with the name
 * tables it draws on and the classes bound by the scene graph director. A dump test builds nodes
 * by class id, makes a dumper with the flags for the sections it wants, and compares the text
 * collected in the fixture's stream. The stream is shared by the dumpers of one test, so a second
 * dump that must be read alone needs a new stream before its dumper is made. The last test walks
 * the director's table instead and asks for each row whether its class is bound.
 */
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
#include "scenegraph/tests/SceneGraphDirectorRows.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/debug/SGLightTypeNames.h"
#include "scenegraph/debug/SGNodeNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace treedumptest {

// The title line has the same width: two "=" signs, 31 spaces on each side and the 16 letters of
// "Composition tree" make 80.
const std::string kBanner(80, '=');

// Each count is a single character, so this serves for counts up to 9. The lines have the
// indentation used when the last node printed is the root.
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
        // On failure the empty reference is returned before anything is called on it, so a test
        // can stop with its own ASSERT.
        cKRAutoRef<cISGCompositionTreeDumper> dumper;
        EXPECT_TRUE(KRCreateInstance(cSGCompositionTreeDumper::kCLSID, dumper.Receive()));
        if (!dumper) return dumper;
        dumper->SetOutputStream(mText);
        dumper->SetFlags(flags);
        return dumper;
    }
    // Returns the stream's whole text, including whatever an earlier dump wrote to it. The dumper
    // must have been made while mText was the current stream.
    std::string Dump(cISGCompositionTreeDumper* dumper, cICompositionTreeNode* root) {
        dumper->Visit(root);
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

// A plain composition node is in the total of 1 but belongs to none of the ten listed types, hence
// ten zeros. Its name does not appear because the tag flag is off.
TEST_F(TreeDumpTest, OneCompositionNodeWithNoFlags) {
    cKRAutoRef<cISGCompositionTreeDumper> dumper = Dumper(0);
    ASSERT_TRUE(dumper);
    EXPECT_EQ(dumper->GetFlags(), 0u);
    const std::string expected = kBanner + "\n=" + std::string(31, ' ') + "Composition tree" + std::string(31, ' ') +
                                 "=\n" + kBanner + "\n\nComposition\n\n[Total num nodes: 1]\n" + Totals("0000000000");
    EXPECT_EQ(Dump(dumper, Node(cCompositionTreeNode::kCLSID, "root")), expected);
}

// A node is counted under each listed type it is, not only its own class. The scene is also a
// transform node, so with a, b and c there are 4 transforms, while the bounded, partition and
// scene counts of 1 come from the scene alone. Node c sits at depth 3 with six spaces, which puts
// the totals at eight.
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

// Bit 20 is 0x00100000; the extra 1 in 0x00100001 is bit 0, which the transform node has without
// the test setting it. Bit 20 lies past the named bits and is therefore shown by its number.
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
    // A node without a name is compared as "", since a std::string cannot be compared with a null
    // pointer.
    bool Accept(cICompositionTreeNode* node) override { return mName != (node->GetName() ? node->GetName() : ""); }

private:
    std::string mName;
};

// The refused root is neither printed nor counted, but the walk still goes on to its children. The
// child keeps the two spaces of its real depth instead of moving up to the root's place.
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
    // The light section prints scaled colours. With diffuse scale 2, the colour (1, 0.5, 0.25)
    // becomes (2, 1, 0.5). The specular scale is relative to the diffuse one, so 0.5 of that gives
    // (1, 0.5, 0.25) again. The attribute section prints the unscaled values. All these numbers
    // are exact in binary, which keeps the printed text short and stable.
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
    // The child shows where the light's lines end: its own line must follow them directly, one
    // level in.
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
    // The old stream still holds the first dump with its "->Light" line, which would make the
    // search below succeed wrongly.
    mText = new cSGTextStringOStream;
    EXPECT_EQ(Dump(Dumper(flags), lamp).find("->Light"), std::string::npos);
}

// A viewer reference node: its view count in the head, its clear settings, then each view's
// viewport, clip planes, field of view in degrees, centre of projection and eye placement.
TEST_F(TreeDumpTest, ViewersListTheirClearSettingsAndViews) {
    cKRAutoRef<cICompositionTreeNode> node = Node(cViewerRefNode::kCLSID, "eye");
    cKRAutoRef<cIViewerRefNodeStandard> viewer;
    ASSERT_TRUE(node->QueryInterface(cIViewerRefNodeStandard::kIID, viewer.ReceiveVoid()));
    // View 0 is left alone so that its lines show the defaults, while the calls below pass index 1
    // and change only the second view. The field of view is set for neither, so both print 60.
    viewer->SetViewCount(2);
    viewer->SetViewport(1, 0.25f, 0.0f, 0.5f, 1.0f);
    // The depth range is set apart from the viewport but printed at the end of the same line, as
    // Zmin and Zmax.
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
    // The width 08 in the format is a minimum, so an address above 32 bits keeps all its digits.
    // The prefix, 16 digits, the bracket and the terminator need 26 characters, well within 40.
    char address[40];
    std::snprintf(address, sizeof address, "[Addr 0x%08llx]",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(node.Get())));
    EXPECT_NE(text.find(address), std::string::npos) << text;
}

// The first index past each table is tried next to its last valid one: mask bits end at 13 and
// node types at 9. The tables need no nodes, so this test does without the fixture. The angle is
// 180 divided by pi.
TEST(TreeDumpNames, TablesAnswerUnknownPastTheirEnds) {
    EXPECT_STREQ(GetMaskBitName(13), "kPartitioningUpdateReqMaskBit");
    EXPECT_STREQ(GetMaskBitName(14), "Unknown App Bit");
    EXPECT_STREQ(GetNodeTypeName(9), "ExplicitBoundNode");
    EXPECT_STREQ(GetNodeTypeName(10), "UNKNOWN");
    EXPECT_STREQ(GetLightTypeName(12), "UNKNOWN");
    EXPECT_FLOAT_EQ(RadiansToDegrees(1.0f), 57.29578f);
}

// Rows not bound yet: the geometry and materials rows, which their own libraries add.
constexpr uint32_t kUnboundRows[] = {22, 23, 25, 26, 27, 28, 29, 30, 31, 38, 39, 41, 42, 43, 44, 45, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};


// Every other row is bound; a listed row that has become bound is named so the list can
// shrink.
TEST_F(TreeDumpTest, TheDirectorBindsEverySceneGraphRow) {
    using namespace sgtest;
    // Pins the table's size, so that adding or dropping a row makes someone look at the list of
    // unbound rows again.
    ASSERT_EQ(std::size(kDirectorRows), 73u);
    for (const sDirectorRow& row : kDirectorRows) {
        // The list holds row numbers as stored in the table, not positions in the array.
        const bool listed = std::find(std::begin(kUnboundRows), std::end(kUnboundRows), row.row) != std::end(kUnboundRows);
        const bool bound = IsBoundByDirector(row.classId);
        if (!listed) {
            EXPECT_TRUE(bound) << "unbound row " << row.row << ": " << row.name;
        }
        // A listed row that turns out to be bound is only reported and does not fail the test,
        // whereas an unlisted row that is not bound does.
        if (listed && bound) std::printf("row %u (%s) is bound now\n", row.row, row.name);
    }
}

}  // namespace treedumptest
