#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/util/SGDataListSearch.h"
#include "scenegraph/util/SGNodeSearch.h"
#include "scenegraph/util/SGSkinAttach.h"
#include "scenegraph/util/SGSkinBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace skinbindingtest {

constexpr uint32_t kShapeRefNodeCLSID = 0x65245517;

// A shape that keeps its bindings by part name and counts the holders showing it.
class FakeShape final : public cObjectGraphNodeT<cIObjectGraphNode>, public cIShape {
    using Node = cObjectGraphNodeT<cIObjectGraphNode>;

public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIShape::kIID) return KRAnswerInterface<cIShape>(this, out);
        return Node::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return Node::AddRef(); }
    uint32_t Release() override { return Node::Release(); }
    bool Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) override {
        cKRAutoRef<FakeShape> copy(new FakeShape);
        copy->bindings = bindings;
        return copy->QueryInterface(iid, out);
    }
    void RefreshLevelOfDetail() override {}
    uint32_t GetUserCount() override { return users; }
    void SetMaterialBinding(const char* material, const char* part) override { bindings[part] = material; }
    void SetMaterialForAllParts(const char* material) override { bindings["*"] = material; }

    uint32_t users = 0;
    std::map<std::string, std::string> bindings;
};

FakeShape* AsFake(cIKRUnknown* shape) { return static_cast<FakeShape*>(static_cast<cIShape*>(shape)); }

// A transform node showing shapes, as the shape reference node does.
class FakeShapeRefNode final : public cTransformNodeT<cITransformNode>, public cIShapeRefNode {
public:
    static cIKRUnknown* Create() { return static_cast<cITransformNode*>(new FakeShapeRefNode); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIShapeRefNode::kIID) return KRAnswerInterface<cIShapeRefNode>(this, out);
        return cTransformNodeT::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIShapeRefNode::kIID || cTransformNodeT::IsSupportedInterface(iid);
    }
    uint32_t AddRef() override { return cTransformNodeT::AddRef(); }
    uint32_t Release() override { return cTransformNodeT::Release(); }
    void GetShapes(std::vector<cIKRUnknown*>* out) override {
        for (auto& shape : shapes) out->push_back(shape.Get());
    }
    void AddShape(cIKRUnknown* shape) override {
        shapes.emplace_back(shape);
        ++AsFake(shape)->users;
    }
    bool RemoveShape(cIKRUnknown* shape) override {
        auto found = std::find_if(shapes.begin(), shapes.end(), [&](auto& held) { return held.Get() == shape; });
        if (found == shapes.end()) return false;
        --AsFake(shape)->users;
        shapes.erase(found);
        return true;
    }
    bool HasShape(cIKRUnknown* shape) override {
        return std::any_of(shapes.begin(), shapes.end(), [&](auto& held) { return held.Get() == shape; });
    }
    uint32_t GetShapeCount() override { return uint32_t(shapes.size()); }
    bool HasGeometry() override { return !shapes.empty(); }
    std::vector<cKRAutoRef<cIKRUnknown>> shapes;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

using NodeRef = cKRAutoRef<cITransformNode>;

NodeRef Transform(const char* name) {
    NodeRef node;
    EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
    if (name) node->SetName(name);
    return node;
}

void AddChildren(cICompositionTreeNode* parent, const std::vector<cICompositionTreeNode*>& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) ASSERT_TRUE(parent->AddChild(*it));
}

cKRAutoRef<FakeShapeRefNode> Holder(const std::vector<cIKRUnknown*>& shapes) {
    cKRAutoRef<FakeShapeRefNode> holder(new FakeShapeRefNode);
    for (cIKRUnknown* shape : shapes) holder->AddShape(shape);
    return holder;
}

cIKRUnknown* Unknown(FakeShape* shape) { return static_cast<cIShape*>(shape); }

cKRAutoRef<cIDataListExtension> AddDataList(cIObjectGraphNode* node, const char* name) {
    cKRAutoRef<cIDataListExtension> list;
    EXPECT_TRUE(KRCreateInstance(cDataListExtension::kCLSID, list.Receive()));
    list->SetName(name);
    cKRAutoRef<cIExtension> extension;
    EXPECT_TRUE(list->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()));
    EXPECT_TRUE(node->AddExtension(extension));
    return list;
}

uint32_t DataListCount(cIObjectGraphNode* node, const char* name) {
    uint32_t count = 0;
    for (cIDataListExtension* l = FindDataListExtension(node, name, nullptr); l; l = FindDataListExtension(node, name, l))
        ++count;
    return count;
}

class SkinBindingTest : public nodetest::NodeFixture {
protected:
    void SetUp() override {
        nodetest::NodeFixture::SetUp();
        // The shape reference node class, unless the library registers its own.
        cKRAutoRef<cICompositionTreeNode> probe;
        if (!KRCreateInstance(kShapeRefNodeCLSID, probe.Receive())) {
            static cKRCOMDirector module(0x7e5a0611);
            static bool linked = false;
            if (!linked) {
                module.AddClass(kShapeRefNodeCLSID, FakeShapeRefNode::Create);
                KRGetCOMDirector()->AddDirector(&module);
                linked = true;
            }
        }
    }

    // Collection "skin": [Hand_L: [holder (shape A)], Spine: [holder (shape B)]];
    // target "body": [hand_l, Hand_L, spine].
    void BuildSkinAndBody() {
        collection = Transform("skin");
        collectionHand = Transform("Hand_L");
        NodeRef spine = Transform("Spine");
        AddChildren(collection, {collectionHand, spine});
        AddChildren(collectionHand, {Holder({Unknown(shapeA)})});
        AddChildren(spine, {Holder({Unknown(shapeB)})});
        body = Transform("body");
        lowerHand = Transform("hand_l");
        upperHand = Transform("Hand_L");
        bodySpine = Transform("spine");
        AddChildren(body, {lowerHand, upperHand, bodySpine});
    }

    cKRAutoRef<FakeShape> shapeA{new FakeShape}, shapeB{new FakeShape};
    NodeRef collection, collectionHand, body, lowerHand, upperHand, bodySpine;
};

std::vector<cIKRUnknown*> ShapesBelow(cICompositionTreeNode* node) {
    std::vector<cIKRUnknown*> shapes;
    cICompositionTreeNode* holder = FindShapeRefNodeOrChild(node);
    cKRAutoRef<cIShapeRefNode> refs;
    if (holder && holder->QueryInterface(cIShapeRefNode::kIID, refs.ReceiveVoid())) refs->GetShapes(&shapes);
    return shapes;
}

TEST_F(SkinBindingTest, ShapesGoToTargetsNamedAsTheLoweredCollectionNodeAndComeOffAgain) {
    BuildSkinAndBody();
    cISkinExtension* skin = AttachSkinFromCollection(body, "Outfit", collection, 5, -1);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(FindSkinByName(body, "OUTFIT", nullptr), skin);
    EXPECT_EQ(skin->GetUserValue(), 5u);
    EXPECT_EQ(ShapesBelow(lowerHand), std::vector<cIKRUnknown*>{Unknown(shapeA)});
    EXPECT_TRUE(ShapesBelow(upperHand).empty());
    EXPECT_EQ(ShapesBelow(bodySpine), std::vector<cIKRUnknown*>{Unknown(shapeB)});
    EXPECT_EQ(skin->GetAttachmentCount(), 2u);

    RemoveSkin(skin);
    EXPECT_EQ(FindSkin(body, nullptr), nullptr);
    ASSERT_NE(FindShapeRefNodeOrChild(lowerHand), nullptr);
    EXPECT_TRUE(ShapesBelow(lowerHand).empty());
    EXPECT_TRUE(ShapesBelow(bodySpine).empty());
    EXPECT_EQ(shapeA->users, 1u);  // the collection's holder alone
}

TEST_F(SkinBindingTest, DynamicsBehavioursMatchWithoutCaseAndAreUndone) {
    BuildSkinAndBody();
    cKRAutoRef<cIDataListExtension> behaviour = AddDataList(collectionHand, "tsDynamicsBehavior.s");
    behaviour->SetSint32("DynamicsBehaviorSkinType", 5);
    behaviour->SetVector3f("DynamicsBehaviorRestTrans", {1, 2, 3});
    cKRAutoRef<cIDataListExtension> otherSkin = AddDataList(collectionHand, "tsDynamicsBehavior.s");
    otherSkin->SetSint32("DynamicsBehaviorSkinType", 6);
    cKRAutoRef<cIDataListExtension> adjust = AddDataList(collection, "bone_adjust");
    adjust->SetString("bone_adjust_bone_tag", "spine");
    adjust->SetVector3f("bone_adjust_translation", {0, 0, 7});

    cISkinExtension* skin = AttachSkinFromCollection(body, "Outfit", collection, 5, -1);
    ASSERT_NE(skin, nullptr);
    for (cITransformNode* hand : {lowerHand.Get(), upperHand.Get()}) {
        EXPECT_EQ(DataListCount(hand, "tsDynamicsBehavior.s"), 1u);
        cKRRigidTransform local;
        hand->GetLocalRigidTransform(&local);
        EXPECT_EQ(local.translation, (Vector3f{1, 2, 3}));
    }
    EXPECT_EQ(skin->GetAddedExtensionCount(), 2u);
    cKRRigidTransform spineLocal;
    bodySpine->GetLocalRigidTransform(&spineLocal);
    EXPECT_EQ(spineLocal.translation, (Vector3f{0, 0, 7}));

    RemoveSkin(skin);
    EXPECT_EQ(DataListCount(lowerHand, "tsDynamicsBehavior.s"), 0u);
    EXPECT_EQ(DataListCount(upperHand, "tsDynamicsBehavior.s"), 0u);
}

TEST_F(SkinBindingTest, MorphsOfTypesSevenAndEightGoToSkinTypeThree) {
    const struct {
        uint32_t skinType;
        int32_t morphType;
        bool applies;
    } cases[] = {{3, 7, true}, {3, 8, true}, {3, 3, true}, {7, 7, true}, {7, 8, false}, {3, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skinType << " " << c.morphType);
        BuildSkinAndBody();
        cKRAutoRef<cIDataListExtension> base = AddDataList(collectionHand, "IKTargetMorphBase");
        base->SetSint32("IKTargetMorphSkinType", c.morphType);
        AddDataList(collectionHand, "IKTargetMorphDelta");
        AddDataList(collectionHand, "IKTargetMorphDelta");
        AddDataList(lowerHand, "IKTargetMorphDelta");  // replaced when the morph applies
        cISkinExtension* skin = AttachSkinFromCollection(body, "Outfit", collection, c.skinType, -1);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(DataListCount(lowerHand, "IKTargetMorphBase"), c.applies ? 1u : 0u);
        EXPECT_EQ(DataListCount(lowerHand, "IKTargetMorphDelta"), c.applies ? 2u : 1u);
        // Applied to the first node of the name only.
        EXPECT_EQ(DataListCount(upperHand, "IKTargetMorphBase"), 0u);
        EXPECT_EQ(skin->GetAddedExtensionCount(), 0u);
    }
}

TEST_F(SkinBindingTest, AnUnloadableCollectionChangesNothing) {
    BuildSkinAndBody();
    EXPECT_EQ(AttachSkinFromCollection(body, "missing", nullptr, 1, -1), nullptr);
    EXPECT_EQ(body->GetFirstExtension(), nullptr);
}

TEST_F(SkinBindingTest, ASharedShapeIsCopiedBeforeItsMaterialChanges) {
    cKRAutoRef<FakeShape> shared(new FakeShape), own(new FakeShape);
    shared->bindings["body"] = "old";
    NodeRef root = Transform("root");
    cKRAutoRef<FakeShapeRefNode> mine = Holder({Unknown(shared), Unknown(own)}), theirs = Holder({Unknown(shared)});
    AddChildren(root, {mine});
    mine->SetName("mine");
    cISkinExtension* skin = CreateSkinForShapes(root, "Outfit", 2, -1);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetAttachmentCount(), 2u);

    SetSkinMaterial(skin, "New", "body");
    EXPECT_EQ(shared->bindings["body"], "old");
    EXPECT_EQ(theirs->shapes[0].Get(), Unknown(shared));
    cIKRUnknown* copy = skin->GetAttachmentChild(0);
    EXPECT_NE(copy, Unknown(shared));
    EXPECT_TRUE(mine->HasShape(copy));
    EXPECT_FALSE(mine->HasShape(Unknown(shared)));
    EXPECT_EQ(AsFake(copy)->bindings["body"], "New");
    EXPECT_EQ(own->bindings["body"], "New");  // shown once: changed in place
    SetSkinMaterial(skin, "All", nullptr);
    EXPECT_EQ(own->bindings["*"], "All");
    EXPECT_EQ(skin->GetNamePairCount(), 1u);
    EXPECT_STREQ(skin->GetNamePairFirst(0), "all");
}

TEST_F(SkinBindingTest, SkinsAreFoundInTurnAndRemovedByUserValue) {
    NodeRef node = Transform("node");
    // Extension order: c(7), b(7), a(1): each new skin goes first.
    cISkinExtension* a = CreateSkinForShapes(node, "a", 1, -1);
    cISkinExtension* b = CreateSkinForShapes(node, "b", 7, -1);
    cISkinExtension* c = CreateSkinForShapes(node, "c", 7, -1);
    EXPECT_EQ(FindSkin(node, nullptr), c);
    EXPECT_EQ(FindSkin(node, c), b);
    EXPECT_EQ(FindSkin(node, a), nullptr);
    EXPECT_EQ(FindSkinByName(node, "A", c), a);
    RemoveSkinsWithUserValue(node, 7);
    EXPECT_EQ(FindSkin(node, nullptr), a);
    EXPECT_EQ(FindSkin(node, a), nullptr);
}

TEST_F(SkinBindingTest, AncestorsAreProper) {
    NodeRef root = Transform("r"), child = Transform("c"), grandchild = Transform("g");
    AddChildren(root, {child});
    AddChildren(child, {grandchild});
    EXPECT_TRUE(IsAncestorOf(root, grandchild));
    EXPECT_FALSE(IsAncestorOf(root, root));
    EXPECT_FALSE(IsAncestorOf(grandchild, root));
}

}  // namespace skinbindingtest
