#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/util/SGCompositionTreeDumper.h"
#include "scenegraph/util/SGLightTypeNames.h"
#include "scenegraph/util/SGNodeNames.h"

#include <gtest/gtest.h>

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

// Every row of the director's table that the scene-graph classes of this library
// specify and that are built so far is bound. Not checked yet: the shape reference node
// and shape (rows 9, 10), the viewer reference nodes and the viewer (rows 19 to 21), and
// the geometry and materials rows, which their own libraries add.
TEST_F(TreeDumpTest, TheDirectorBindsEverySceneGraphRow) {
    const uint32_t rows[] = {0x65074b5e, 0xe5259c1b, 0x25232b11, 0xe519c933, 0xfc700d40, 0x65246462, 0x5d3a239c,
                             0xebfda967, 0x253d2018, 0xc9c81b9b, 0xc9c81ba3, 0xc9c81ba9, 0xc9c81bad, 0x6a97042f,
                             0xac06a66f, 0xac06a676, 0xbbf93bbe, 0x5ca10ca7,
                             0x9d054f52, 0x9a809646, 0xfca0e8b3, 0xe9075bc5, 0x6a836d56, 0x1c4a276c, 0xed534136,
                             0x2a5fe3e7, 0x6a7b33c3};
    std::vector<uint32_t> missing;
    for (uint32_t classId : rows) {
        cIKRUnknown* object = nullptr;
        if (!GetKRSceneGraphCOMDirector()->GetClassObject(classId, cIKRUnknown::kIID, reinterpret_cast<void**>(&object)))
            missing.push_back(classId);
        else
            object->Release();
    }
    for (uint32_t classId : missing) ADD_FAILURE() << "unbound row: 0x" << std::hex << classId;
}

}  // namespace treedumptest
