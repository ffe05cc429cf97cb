/*
 * Checks how a skin's shapes, data lists and materials are bound to a target tree by node name,
 * and how removing the skin takes them off again. Most attachment tests call BuildSkinAndBody to
 * make a source tree and a target tree, run AttachSkinFromCollection on them, and read the target
 * back through ShapesBelow or DataListCount. Shapes are compared by address, so Unknown has to
 * yield the same base pointer that the holders give back. The material test relies on FakeShape,
 * whose recorded bindings tell a shape changed in place from one that was copied first.
 */
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace skinbindingtest {


// A real shape that also keeps the bindings it is given by part name ("*" for all parts),
// and hands them on to its copies.
class FakeShape : public cShape {
public:
    // Carries over only the recorded bindings; the rest of the copy is a fresh shape. The local
    // reference keeps the copy alive until QueryInterface has handed the caller its own, and
    // disposes of it if that fails.
    bool Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) override {
        cKRAutoRef<FakeShape> copy(new FakeShape);
        copy->bindings = bindings;
        return copy->QueryInterface(iid, out);
    }
    // Both names become std::string values here, so neither may be null. Binding a part a second
    // time overwrites its first entry.
    void SetMaterialBinding(const char* material, const char* part) override {
        bindings[part] = material;
        cShape::SetMaterialBinding(material, part);
    }
    // The "*" entry stands beside the entries for single parts and does not clear them, so a shape
    // can show both after two calls.
    void SetMaterialForAllParts(const char* material) override {
        bindings["*"] = material;
        cShape::SetMaterialForAllParts(material);
    }

    std::map<std::string, std::string> bindings;
};

// Undoes Unknown: the pointer must have been made through cIShape, because the static cast steps
// back along that same base. A shape of another class gives null.
FakeShape* AsFake(cIKRUnknown* shape) { return dynamic_cast<FakeShape*>(static_cast<cIShape*>(shape)); }

using NodeRef = cKRAutoRef<cITransformNode>;

// A null name leaves the node unnamed. The check is EXPECT rather than ASSERT because gtest's
// fatal form can only return from a void function.
NodeRef Transform(const char* name) {
    NodeRef node;
    EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
    if (name) node->SetName(name);
    return node;
}

// Adds from last to first, so {a, b, c} goes in as c, b, a. The trees read in the order of the
// list because a new child goes ahead of its siblings. The morph test depends on this order, since
// it expects the first matching node to be chosen. A failed ASSERT leaves this helper only, not
// the test that called it.
void AddChildren(cICompositionTreeNode* parent, const std::vector<cICompositionTreeNode*>& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) ASSERT_TRUE(parent->AddChild(*it));
}

// A shape reference node (the library's) showing the shapes.
cKRAutoRef<cShapeRefNode> Holder(const std::vector<cIKRUnknown*>& shapes) {
    cKRAutoRef<cShapeRefNode> holder(dynamic_cast<cShapeRefNode*>(static_cast<cIRenderableNode*>(cShapeRefNode::Create())));
    EXPECT_NE(holder.Get(), nullptr);
    for (cIKRUnknown* shape : shapes) holder->AddShape(shape);
    return holder;
}

std::vector<cIKRUnknown*> ShapesOf(cIShapeRefNode* holder) {
    std::vector<cIKRUnknown*> shapes;
    holder->GetShapes(&shapes);
    return shapes;
}

// Going through cIShape each time fixes which base address is used, so that pointers to one shape
// compare equal.
cIKRUnknown* Unknown(FakeShape* shape) { return static_cast<cIShape*>(shape); }

// The list is attached while still empty. Callers fill it afterwards through the returned
// reference, which works because the node and the caller share one object.
cKRAutoRef<cIDataListExtension> AddDataList(cIObjectGraphNode* node, const char* name) {
    cKRAutoRef<cIDataListExtension> list;
    EXPECT_TRUE(KRCreateInstance(cDataListExtension::kCLSID, list.Receive()));
    list->SetName(name);
    cKRAutoRef<cIExtension> extension;
    EXPECT_TRUE(list->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()));
    EXPECT_TRUE(node->AddExtension(extension));
    return list;
}

// Passing null starts the search, and passing the last hit resumes it after that list, so lists of
// the same name on one node are each counted once.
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
        // Attaching makes the holders it needs by class: the library's shape reference node.
        cKRAutoRef<cICompositionTreeNode> probe;
        // If the class id gave some other class, the tests below would fail in confusing ways; a
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, probe.Receive()));
        ASSERT_NE(dynamic_cast<cShapeRefNode*>(probe.Get()), nullptr);
    }

    // Collection "skin": [Hand_L: [holder (shape A)], Spine: [holder (shape B)]];
    // target "body": [hand_l, Hand_L, spine].
    void BuildSkinAndBody() {
        // Each node is made anew, so the morph test can call this once per case without extensions
        // left from the case before. Only shapeA and shapeB carry over between calls.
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

// Gives an empty list both when there is no holder and when the holder shows nothing. A test that
// cares about the difference has to look for the holder itself.
std::vector<cIKRUnknown*> ShapesBelow(cICompositionTreeNode* node) {
    std::vector<cIKRUnknown*> shapes;
    cICompositionTreeNode* holder = FindShapeRefNodeOrChild(node);
    cKRAutoRef<cIShapeRefNode> refs;
    if (holder && holder->QueryInterface(cIShapeRefNode::kIID, refs.ReceiveVoid())) refs->GetShapes(&shapes);
    return shapes;
}

// The collection's "Hand_L" is looked up as "hand_l", so shape A lands on lowerHand, while
// upperHand, spelled exactly like the source, gets nothing. "Spine" reaches "spine" in the same
// way, which makes two attachments, one per shape.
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
    // Removal takes the shapes out but leaves the holder that attaching put there, so the holder
    // must be found and be empty.
    ASSERT_NE(FindShapeRefNodeOrChild(lowerHand), nullptr);
    EXPECT_TRUE(ShapesBelow(lowerHand).empty());
    EXPECT_TRUE(ShapesBelow(bodySpine).empty());
    EXPECT_EQ(shapeA->GetUserCount(), 1u);  // the collection's holder alone
}

// Unlike shapes, behaviour lists match names without regard to case, so both hands receive one.
// The list with skin type 6 is passed over because the skin is attached with 5, which keeps the
// count on each hand at 1 rather than 2.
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
    // One behaviour list for each of the two hands. The bone_adjust list moves the spine but adds
    // nothing to this count.
    EXPECT_EQ(skin->GetAddedExtensionCount(), 2u);
    cKRRigidTransform spineLocal;
    bodySpine->GetLocalRigidTransform(&spineLocal);
    EXPECT_EQ(spineLocal.translation, (Vector3f{0, 0, 7}));

    RemoveSkin(skin);
    EXPECT_EQ(DataListCount(lowerHand, "tsDynamicsBehavior.s"), 0u);
    EXPECT_EQ(DataListCount(upperHand, "tsDynamicsBehavior.s"), 0u);
}

// A morph applies when its type equals the skin's, as with 3 and 3 or 7 and 7. Types 7 and 8 also
// apply to skin type 3, but 8 does not apply to 7, nor 9 to 3.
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
        // When the morph applies, the target's own delta gives way to the two from the collection,
        // so the count is 2 and not 3. Otherwise the one it had stays.
        EXPECT_EQ(DataListCount(lowerHand, "IKTargetMorphDelta"), c.applies ? 2u : 1u);
        // Applied to the first node of the name only.
        EXPECT_EQ(DataListCount(upperHand, "IKTargetMorphBase"), 0u);
        // Morph lists are not counted among the skin's added extensions, unlike the behaviour
        // lists in the test above.
        EXPECT_EQ(skin->GetAddedExtensionCount(), 0u);
    }
}

// A null collection must fail before the target is touched: no skin is returned and the body has
// no extension.
TEST_F(SkinBindingTest, AnUnloadableCollectionChangesNothing) {
    BuildSkinAndBody();
    EXPECT_EQ(AttachSkinFromCollection(body, "missing", nullptr, 1, -1), nullptr);
    EXPECT_EQ(body->GetFirstExtension(), nullptr);
}

// The shape "shared" is shown by two holders, so changing it in place would also alter what
// "theirs" shows. The skin has to swap a copy into its own holder first, while "own", with a
// single holder, needs no copy.
TEST_F(SkinBindingTest, ASharedShapeIsCopiedBeforeItsMaterialChanges) {
    cKRAutoRef<FakeShape> shared(new FakeShape), own(new FakeShape);
    shared->bindings["body"] = "old";
    NodeRef root = Transform("root");
    cKRAutoRef<cShapeRefNode> mine = Holder({Unknown(shared), Unknown(own)}), theirs = Holder({Unknown(shared)});
    AddChildren(root, {static_cast<cIRenderableNode*>(mine.Get())});
    mine->SetName("mine");
    cISkinExtension* skin = CreateSkinForShapes(root, "Outfit", 2, -1);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetAttachmentCount(), 2u);

    SetSkinMaterial(skin, "New", "body");
    EXPECT_EQ(shared->bindings["body"], "old");
    EXPECT_EQ(ShapesOf(theirs), std::vector<cIKRUnknown*>{Unknown(shared)});
    // The skin's attachment record must follow the swap: entry 0 now names the copy, which is also
    // what the holder shows.
    cIKRUnknown* copy = skin->GetAttachmentChild(0);
    EXPECT_NE(copy, Unknown(shared));
    EXPECT_TRUE(mine->HasShape(copy));
    EXPECT_FALSE(mine->HasShape(Unknown(shared)));
    EXPECT_EQ(AsFake(copy)->bindings["body"], "New");
    EXPECT_EQ(own->bindings["body"], "New");  // shown once: changed in place
    // A null part means all parts, which FakeShape records under "*".
    SetSkinMaterial(skin, "All", nullptr);
    EXPECT_EQ(own->bindings["*"], "All");
    // The second call leaves one pair rather than two, and its first name is lowered: "All" is
    // kept as "all".
    EXPECT_EQ(skin->GetNamePairCount(), 1u);
    EXPECT_STREQ(skin->GetNamePairFirst(0), "all");
}

// FindSkin resumes after the skin it is given, so c leads to b, and a, being last, leads to null.
// Searching by name from c passes over b and finds a although the case differs. Removing value 7
// must take both b and c, not just the first hit.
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

// A node does not count as its own ancestor, and the relation holds across more than one level but
// not upwards.
TEST_F(SkinBindingTest, AncestorsAreProper) {
    NodeRef root = Transform("r"), child = Transform("c"), grandchild = Transform("g");
    AddChildren(root, {child});
    AddChildren(child, {grandchild});
    EXPECT_TRUE(IsAncestorOf(root, grandchild));
    EXPECT_FALSE(IsAncestorOf(root, root));
    EXPECT_FALSE(IsAncestorOf(grandchild, root));
}

// Bones and holders are duplicated, but the shapes are not: the copied holder shows the very same
// shape pointer as the source.
TEST_F(SkinBindingTest, ATreeCopyHoldsCopiesOfItsShapeReferencesShowingTheirShapes) {
    NodeRef root = Transform("root");
    NodeRef bone = Transform("bone");
    AddChildren(root, {bone});
    AddChildren(bone, {Holder({Unknown(shapeA)})});
    cKRAutoRef<cICompositionTreeNode> copy;
    ASSERT_TRUE(root->Clone(1, cICompositionTreeNode::kIID, copy.ReceiveVoid(), nullptr));
    cICompositionTreeNode* copiedBone = FindNodeByName("bone", copy, -1);
    ASSERT_NE(copiedBone, nullptr);
    EXPECT_NE(copiedBone, static_cast<cICompositionTreeNode*>(bone.Get()));
    EXPECT_NE(FindShapeRefNodeOrChild(copiedBone), FindShapeRefNodeOrChild(bone));
    EXPECT_EQ(ShapesBelow(copiedBone), std::vector<cIKRUnknown*>{Unknown(shapeA)});
}

}  // namespace skinbindingtest
