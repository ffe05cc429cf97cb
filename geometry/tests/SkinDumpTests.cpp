// A skin worn and taken off, seen through the tree dump: a skeleton wears a skin loaded
// by name from its "_cres" collection (shapes of a stored geometry on bones named as the
// collection's), and its dumps after attaching and after removing equal the reviewed
// golden files in data/.
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/NodeTestSupport.h"

#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "geometry/node/GeometryNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <fstream>
#include <sstream>
#include <string>

namespace skindumptest {

using namespace geomtest;

constexpr uint32_t kSkinUserValue = 3;
constexpr uint32_t kDumpFlags = cSGCompositionTreeDumper::kDefaultFlags | cSGCompositionTreeDumper::kExtensions |
                                cSGCompositionTreeDumper::kExtensionNames | cSGCompositionTreeDumper::kTransforms;

std::string GoldenText(const char* name) {
    std::ifstream in(std::string(KR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SkinDumpTest : public GeometryFixture {
protected:
    cKRAutoRef<cITransformNode> Bone(const char* name, Vector3f translation) {
        cKRAutoRef<cITransformNode> bone;
        EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, bone.Receive()));
        bone->SetName(name);
        bone->SetTranslation(translation);
        return bone;
    }
    // skeleton: [spine: [hand_l, head]]
    cKRAutoRef<cITransformNode> Skeleton() {
        cKRAutoRef<cITransformNode> root = Bone("skeleton", {0, 0, 0}), spine = Bone("spine", {0, 1, 0});
        EXPECT_TRUE(spine->AddChild(Bone("head", {0, 0.75f, 0})));
        EXPECT_TRUE(spine->AddChild(Bone("hand_l", {0.5f, 0.25f, 0})));
        EXPECT_TRUE(root->AddChild(spine));
        return root;
    }
    // The skin's collection and the geometry its shape names, stored in the segment.
    void StoreSkin() {
        cKRAutoRef<cIGeometryNode> square;
        square.Adopt(CreateRectGeometryNode(0.5f, 0.0f, 1.0f, 0.0f, 0.0f));
        ASSERT_TRUE(square);
        ASSERT_FALSE(sgtest::SaveToSegment(mManager, mSegment, dynamic_cast<cGeometryNode*>(square.Get()),
                                           "body_gmnd", nodetest::kNodeType)
                         .empty());
        const Bytes record = FromHex(RunTestScript(
            "sgrecord.py", {"skincres", "outfit_cres", std::to_string(kSkinUserValue), "body_gmnd"}));
        ASSERT_FALSE(record.empty());
        mSegment->Put(sgtest::ResourceKey("outfit_cres", cResourceNode::kCLSID), record);
    }
    static std::string Dump(cICompositionTreeNode* root) {
        cKRAutoRef<cISGCompositionTreeDumper> dumper;
        EXPECT_TRUE(KRCreateInstance(cSGCompositionTreeDumper::kCLSID, dumper.Receive()));
        if (!dumper) return {};
        cKRAutoRef<cSGTextStringOStream> text(new cSGTextStringOStream);
        dumper->SetOutputStream(text);
        dumper->SetFlags(kDumpFlags);
        dumper->Visit(root);
        return text->GetText();
    }
};

TEST_F(SkinDumpTest, ASkinFromItsCollectionIsWornAndTakenOffAsTheGoldenDumpsShow) {
    StoreSkin();
    cKRAutoRef<cITransformNode> skeleton = Skeleton();
    const std::string bare = Dump(skeleton);

    cISkinExtension* skin = AttachSkinFromCollection(skeleton, "outfit", nullptr, 0, -1);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetUserValue(), kSkinUserValue);  // the collection's own
    EXPECT_EQ(Dump(skeleton), GoldenText("skin_attached.txt"));

    RemoveSkin(skin);
    const std::string removed = Dump(skeleton);
    EXPECT_EQ(removed, GoldenText("skin_removed.txt"));
    // Taking the skin off leaves the holder it made, empty, and nothing else.
    EXPECT_NE(removed, bare);
}

}  // namespace skindumptest
