/*
 * Tests the functions that walk a node tree to find, measure or change nodes, together with the
 * filters, name helpers and key-value text beside them. Trees are built with Transform and
 * AddChildren; MorphTestNode and ShapeRefTestNode serve where a walk needs an attribute group or a
 * shape-reference interface with known answers. Several walks take a prune bit: a child with that
 * mask bit set is left out with all below it, and -1 turns pruning off. The node searches hand
 * back plain pointers, so the holders in each test keep the nodes alive while results are
 * compared.
 */
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRString.h"
#include "math/KRBoundingBox.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/BoundedNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/walks/SGAttributeByNames.h"
#include "scenegraph/walks/SGBoneTransforms.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGFrameBounds.h"
#include "scenegraph/persist/SGKeyValueText.h"
#include "scenegraph/walks/SGNodeFilters.h"
#include "scenegraph/walks/SGNodeSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace nodesearchtest {

constexpr uint32_t kPruneBit = 20;
constexpr uint32_t kMorphGroup = 0x69c7eb40;

using NodeRef = cKRAutoRef<cITransformNode>;

NodeRef Transform(const char* name, int32_t bone = kSGNoBone) {
    NodeRef node;
    EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
    if (name) node->SetName(name);
    node->SetBoneID(bone);
    return node;
}

// Children are listed in the order given (AddChild puts a child first).
void AddChildren(cICompositionTreeNode* parent, const std::vector<cICompositionTreeNode*>& children) {
    // Walks backwards, so {a, b} adds b and then a, which ends up in front. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    for (auto it = children.rbegin(); it != children.rend(); ++it) ASSERT_TRUE(parent->AddChild(*it));
}

// A transform node with one morph-weight group of two rows that records what it is given.
class MorphTestNode final : public cTransformNodeT<cITransformNode> {
public:
    // The row number is the index that SetAttribute receives. The mixed case lets the tests show
    // that both names of a row are matched without case.
    MorphTestNode() {
        mRows[0] = {"body", "fat"};
        mRows[1] = {"Body", "Thin"};
    }
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override {
        cTransformNodeT::FindAttributeInfo(out, messageId);
        if (messageId == kMorphGroup) out->parameterCount = 1;
        return out;
    }
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t groupId) override {
        *out = sSGAttributeGroupRange{};
        if (groupId != kMorphGroup) return;
        // A half-open range into this node's own array, valid while the node lives. Another group
        // ID keeps the empty range, for which the element search answers -1.
        out->begin = mRows;
        out->end = mRows + 2;
    }
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override {
        // Keeps the caller's pointer, not a copy of the value, so a test can compare it with the
        // address of its own variable.
        if (attributeId == kMorphGroup) given.push_back({index, value});
    }
    std::vector<std::pair<uint32_t, const cKRTypedValue*>> given;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }

private:
    sSGAttributeGroupRow mRows[2];
};

// A bounded node that shows shapes: its bounds are the point at its world translation.
class ShapeRefTestNode final : public cBoundedNodeT<cIBoundedNode>, public cIShapeRefNode {
public:
    explicit ShapeRefTestNode(bool geometry) : mGeometry(geometry) { SetMaskBit(kShapeRefNodeMaskBit, true); }
    bool QueryInterface(uint32_t iid, void** out) override {
        // The shape interface is a second base with its own address, so its ID has to be answered
        // with a pointer of that type; other IDs go to the bounded base.
        if (iid == cIShapeRefNode::kIID) return KRAnswerInterface<cIShapeRefNode>(this, out);
        return cBoundedNodeT::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIShapeRefNode::kIID || cBoundedNodeT::IsSupportedInterface(iid);
    }
    // References taken through the shape interface must land on the same count as those taken
    // through the node.
    uint32_t AddRef() override { return cBoundedNodeT::AddRef(); }
    uint32_t Release() override { return cBoundedNodeT::Release(); }
    void GetShapes(std::vector<cIKRUnknown*>*) override {}
    void AddShape(cIKRUnknown*) override {}
    bool RemoveShape(cIKRUnknown*) override { return false; }
    bool HasShape(cIKRUnknown*) override { return false; }
    uint32_t GetShapeCount() override { return 0; }
    bool HasGeometry() override { return mGeometry; }
    uint16_t GetFlags() override { return 0; }

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }

private:
    bool mGeometry;
};

class NodeSearchTest : public nodetest::NodeFixture {};

TEST_F(NodeSearchTest, APruneBitSkipsAChildWithItsSubtreeButNeverTheRoot) {
    // root "Hip" (bit set): [pruned "hand" (bit set): [inner "hand"], kept "HAND"]
    NodeRef root = Transform("Hip"), pruned = Transform("hand"), inner = Transform("hand"), kept = Transform("HAND");
    AddChildren(root, {pruned, kept});
    AddChildren(pruned, {inner});
    // The root carries the bit too and is still matched, since pruning applies to children. With
    // the bit in use, "hand" skips pruned and inner and reaches kept; with -1, pruned is met
    // before inner and kept.
    root->SetMaskBit(kPruneBit, true);
    pruned->SetMaskBit(kPruneBit, true);
    EXPECT_EQ(FindNodeByName("hip", root, kPruneBit), root.Get());
    EXPECT_EQ(FindNodeByName("Hand", root, kPruneBit), kept.Get());
    EXPECT_EQ(FindNodeByName("Hand", root, -1), pruned.Get());
    EXPECT_EQ(FindNodeByName("nobody", root, -1), nullptr);
    EXPECT_EQ(FindNodeByNameHash(KRHashString32("hand", true), root, kPruneBit), kept.Get());
    EXPECT_EQ(FindNodeByNameHash(KRHashString32("hand", true), root, -1), pruned.Get());

    cKRAutoRef<cITransformNode> found;
    EXPECT_TRUE(FindNodeByNameAndQuery("HAND", root, kPruneBit, cITransformNode::kIID, found.ReceiveVoid()));
    EXPECT_EQ(found.Get(), kept.Get());
    cIKRUnknown* none = nullptr;
    // The name matches, but a plain transform node does not answer cIBoundedNode, so the call
    // fails and the output stays null.
    EXPECT_FALSE(FindNodeByNameAndQuery("hand", root, -1, cIBoundedNode::kIID, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(none, nullptr);
}

TEST_F(NodeSearchTest, NamesFoldOnlyAsciiCase) {
    NodeRef root = Transform("\xC3\x84rm");  // "Ärm" in UTF-8
    // RM folds to rm and the bytes of Ä are equal. In the next search ä has A4 where Ä has 84, and
    // ASCII folding does not bring them together.
    EXPECT_EQ(FindNodeByName("\xC3\x84RM", root, -1), root.Get());
    EXPECT_EQ(FindNodeByName("\xC3\xA4rm", root, -1), nullptr);
}

TEST_F(NodeSearchTest, TheRootBoneIsTheNearestAncestorWithBoneZero) {
    NodeRef scene = Transform("scene", kSGRootBone), skeleton = Transform("root", kSGRootBone),
            arm = Transform("arm", 3), tag = Transform("tag");
    AddChildren(scene, {skeleton});
    AddChildren(skeleton, {arm});
    AddChildren(arm, {tag});
    // From tag the climb passes arm, bone 3, and stops at skeleton; scene above it also has bone 0
    // but is not reached. The start node itself counts as well, as the next check shows.
    EXPECT_EQ(FindRootBoneNode(tag), skeleton.Get());
    EXPECT_EQ(FindRootBoneNode(skeleton), skeleton.Get());
    scene->RemoveChild(skeleton);
    EXPECT_EQ(FindRootBoneNode(Transform("alone")), nullptr);
    // Bone 0 alone is not enough: a node marked as a scene is passed over.
    scene->SetMaskBit(kSceneNodeMaskBit, true);
    EXPECT_EQ(FindRootBoneNode(scene), nullptr);
}

cKRRigidTransform Rigid(float x, float y, float z, const Quaternionf& q = {0, 0, 0, 1}) {
    return cKRRigidTransform{{x, y, z}, q};
}

TEST_F(NodeSearchTest, BoneTablesTakeEachBoneAfterItsParentAndStopAtSkeletonRoots) {
    // root(0) -> upper(1) -> lower(2) -> beyond(5, past the table); root -> other root(0) -> hidden(3)
    NodeRef root = Transform("root", 0), upper = Transform("upper", 1), lower = Transform("lower", 2),
            beyond = Transform("beyond", 5), other = Transform("other", 0), hidden = Transform("hidden", 3);
    AddChildren(root, {upper, other});
    AddChildren(upper, {lower});
    AddChildren(lower, {beyond});
    AddChildren(other, {hidden});
    // A turn by 90 degrees about z: the z and w parts are the sine and cosine of 45 degrees, both
    // the square root of 0.5.
    const Quaternionf quarter{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    upper->SetLocalRigidTransform(Rigid(1, 0, 0, quarter));
    lower->SetLocalRigidTransform(Rigid(0, 2, 0));
    cKRRigidTransform table[4];
    const cKRRigidTransform untouched = Rigid(9, 9, 9);
    for (auto& entry : table) entry = untouched;
    const cKRRigidTransform start = Rigid(0, 0, 10);
    FillBoneTransforms(table, 4, root, start);

    cKRRigidTransform expectedUpper, expectedLower;
    // The bone's own transform goes in first and its parent's second: upper's (1, 0, 0) moved by
    // the start's (0, 0, 10) gives (1, 0, 10).
    cKRRigidTransform::ComposeInto(expectedUpper, Rigid(1, 0, 0, quarter), start);
    cKRRigidTransform::ComposeInto(expectedLower, Rigid(0, 2, 0), expectedUpper);
    EXPECT_TRUE(RigidTransformsNearlyEqual(table[0], start));
    EXPECT_TRUE(RigidTransformsNearlyEqual(table[1], expectedUpper));
    EXPECT_TRUE(RigidTransformsNearlyEqual(table[2], expectedLower));
    // hidden has bone 3, but it hangs below a second bone 0, where the fill stops; beyond has bone
    // 5, outside the four entries.
    EXPECT_TRUE(RigidTransformsNearlyEqual(table[3], untouched));
    // lower: (0, 2, 0) turned a quarter about z is (-2, 0, 0), after upper's (1, 0, 10).
    EXPECT_TRUE(RigidTransformsNearlyEqual(table[2], Rigid(-1, 0, 10, quarter)));
}

TEST_F(NodeSearchTest, ADeepChainFillsWithoutRecursion) {
    constexpr int kDepth = 2000;
    std::vector<NodeRef> chain;
    chain.reserve(kDepth);
    for (int i = 0; i < kDepth; ++i) {
        // All nodes after the first share bone 1, so each overwrites the entry of the one before
        // and the tip's value remains.
        chain.push_back(Transform(nullptr, i ? 1 : 0));
        chain.back()->SetLocalRigidTransform(Rigid(1, 0, 0));
    }
    // Linked from the tip up: each parent has no ancestors yet, so linking stays cheap.
    for (int i = kDepth - 2; i >= 0; --i) ASSERT_TRUE(chain[i]->AddChild(chain[i + 1]));
    cKRRigidTransform table[2];
    FillBoneTransforms(table, 2, chain[0], Rigid(0, 0, 0));
    // 2000 nodes give 1999 and not 2000: the start transform takes the place of the first node's
    // own step.
    EXPECT_FLOAT_EQ(table[1].translation.x, float(kDepth - 1));
    // Taken apart from the tip up, so that releasing the chain does not recurse either.
    for (int i = kDepth - 2; i >= 0; --i) chain[i]->RemoveChild(chain[i + 1]);
}

TEST_F(NodeSearchTest, RigidTransformsCompareWithinTolerances) {
    const Quaternionf q{0.5f, 0.5f, 0.5f, 0.5f};
    const Quaternionf negated{-0.5f, -0.5f, -0.5f, -0.5f};
    // q and its negation are the same rotation, so they compare equal. Translations 0.009 apart
    // pass and 0.011 apart fail, which puts the limit between them.
    const struct {
        cKRRigidTransform a, b;
        bool equal;
    } cases[] = {
        {Rigid(1, 2, 3, q), Rigid(1, 2, 3, negated), true},
        {Rigid(1, 2, 3, q), Rigid(1.009f, 2, 3, q), true},
        {Rigid(1, 2, 3, q), Rigid(1.011f, 2, 3, q), false},
        {Rigid(0, 0, 0, q), Rigid(0, 0, 0, {0, 0, 0, 1}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RigidTransformsNearlyEqual(c.a, c.b), c.equal);
}

cKRAutoRef<cIDataListExtension> DataList(const char* name) {
    cKRAutoRef<cIDataListExtension> list;
    EXPECT_TRUE(KRCreateInstance(cDataListExtension::kCLSID, list.Receive()));
    list->SetName(name);
    return list;
}

cIExtension* AsExtension(cIDataListExtension* list) {
    cKRAutoRef<cIExtension> extension;
    EXPECT_TRUE(list->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()));
    // The local holder drops its reference on return, so the pointer is good only while something
    // else still holds the list.
    return extension.Get();
}

TEST_F(NodeSearchTest, DataListsAreFoundAfterThePreviousAndRemovedByName) {
    NodeRef node = Transform("n");
    // The list order is the reverse of adding: IK, Other, ik, (unnamed)
    std::vector<cKRAutoRef<cIDataListExtension>> lists = {DataList(nullptr), DataList("ik"), DataList("Other"),
                                                          DataList("IK")};
    for (auto& list : lists) ASSERT_TRUE(node->AddExtension(AsExtension(list)));
    // Null starts at the front of the list; passing the previous result goes on after it. The
    // order IK, Other, ik, unnamed yields lists[3], then lists[1], then null.
    cIDataListExtension* first = FindDataListExtension(node, "ik", nullptr);
    EXPECT_EQ(first, lists[3].Get());
    cIDataListExtension* second = FindDataListExtension(node, "ik", first);
    EXPECT_EQ(second, lists[1].Get());
    EXPECT_EQ(FindDataListExtension(node, "ik", second), nullptr);
    EXPECT_EQ(FindDataListExtension(node, "", nullptr), nullptr);

    // Removes both "IK" and "ik" in one call, while Other and the unnamed list stay on the node.
    RemoveDataListExtensions(node, "IK");
    EXPECT_EQ(FindDataListExtension(node, "ik", nullptr), nullptr);
    EXPECT_EQ(FindDataListExtension(node, "other", nullptr), lists[2].Get());
    EXPECT_EQ(AsExtension(lists[0])->GetOwner(), node.Get());
}

TEST_F(NodeSearchTest, AttributesAreSetByTheirTwoNamesBelowTheRoot) {
    cKRAutoRef<MorphTestNode> root(new MorphTestNode), child(new MorphTestNode), pruned(new MorphTestNode);
    AddChildren(root, {child, pruned});
    pruned->SetMaskBit(kPruneBit, true);
    EXPECT_EQ(FindAttributeGroupElement(root, kMorphGroup, "BODY", "thin"), 1);
    EXPECT_EQ(FindAttributeGroupElement(root, kMorphGroup, "face", "thin"), -1);
    EXPECT_EQ(FindAttributeGroupElement(root, 0x1234, "body", "fat"), -1);

    const cKRTypedNone value;
    // Row 1 matches in root, child and pruned; the bit keeps pruned out, so two nodes receive
    // index 1 and the caller's own pointer.
    EXPECT_TRUE(SetAttributeByNames(root, kPruneBit, kMorphGroup, "body", "THIN", &value));
    for (MorphTestNode* node : {root.Get(), child.Get()}) {
        ASSERT_EQ(node->given.size(), 1u);
        EXPECT_EQ(node->given[0].first, 1u);
        EXPECT_EQ(node->given[0].second, &value);
    }
    EXPECT_TRUE(pruned->given.empty());
    // Each call collects below the root it is given.
    EXPECT_TRUE(SetAttributeByNames(child, -1, kMorphGroup, "body", "fat", &value));
    EXPECT_EQ(root->given.size(), 1u);
    EXPECT_EQ(child->given.size(), 2u);
    EXPECT_FALSE(SetAttributeByNames(root, -1, kMorphGroup, "body", "round", &value));
}

TEST_F(NodeSearchTest, FiltersVisitOneInterfaceAndSkipMaskedSubtrees) {
    NodeRef transform = Transform("t");
    cKRAutoRef<ShapeRefTestNode> shapes(new ShapeRefTestNode(true));
    cSGInterfaceNodeFilter byInterface(cIShapeRefNode::kIID);
    cSGMaskedInterfaceNodeFilter masked(kPruneBit, cIShapeRefNode::kIID);
    EXPECT_EQ(byInterface.Filter(shapes), cISGNodeFilter::kVisit);
    // Lacking the interface gives kEnterOnly and not kSkip, so that matching nodes further down
    // are still reached.
    EXPECT_EQ(byInterface.Filter(transform), cISGNodeFilter::kEnterOnly);
    EXPECT_EQ(masked.Filter(transform), cISGNodeFilter::kEnterOnly);
    shapes->SetMaskBit(kPruneBit, true);
    EXPECT_EQ(masked.Filter(shapes), cISGNodeFilter::kSkip);
    EXPECT_EQ(byInterface.Filter(shapes), cISGNodeFilter::kVisit);
}

TEST_F(NodeSearchTest, FramingTakesFiniteShapeRefsWithGeometrySeenFromTheFrame) {
    // frame at x 10: [near (geometry, x 12), empty (no geometry, x 50), pruned (x -40)]
    NodeRef frame = Transform("frame");
    cKRAutoRef<ShapeRefTestNode> nearNode(new ShapeRefTestNode(true)), empty(new ShapeRefTestNode(false)),
        pruned(new ShapeRefTestNode(true));
    frame->SetTranslation({10, 0, 0});
    nearNode->SetTranslation({2, 0, 0});
    empty->SetTranslation({40, 0, 0});
    pruned->SetTranslation({-50, 0, 0});
    pruned->SetMaskBit(kPruneBit, true);
    AddChildren(frame, {nearNode, empty, pruned});
    cKRBoundingBox box = cKRBoundingBox::Empty();
    ExtendBoundInFrame(&box, kPruneBit, frame, frame);
    // nearNode is at world x 12, which is 2 seen from the frame at 10. Had empty counted, the
    // maximum would be 40.
    EXPECT_EQ(box, (cKRBoundingBox{{2, 0, 0}, {2, 0, 0}}));
    // The same box is extended, not replaced: pruned lies at world x -40, or -50 in the frame, and
    // the maximum 2 stays.
    ExtendBoundInFrame(&box, -1, frame, frame);
    EXPECT_EQ(box, (cKRBoundingBox{{-50, 0, 0}, {2, 0, 0}}));
}

TEST_F(NodeSearchTest, NamesAndHandlesOfNodes) {
    NodeRef node = Transform(nullptr);
    EXPECT_EQ(GetObjectName(node), nullptr);
    SetObjectName(node, "Spine");
    EXPECT_STREQ(GetObjectName(node), "Spine");
    cSGNameHandle handle;
    // Unlike FromName, which keeps "Mixed" as written, this folds the name. It returns the handle,
    // so the result can be used at once.
    EXPECT_STREQ(cSGNameHandle::FromNameOrEmpty(&handle, "Spine").GetString(), "spine");
    EXPECT_TRUE(cSGNameHandle::FromNameOrEmpty(&handle, "").IsEmpty());
    EXPECT_TRUE(cSGNameHandle::FromNameOrEmpty(&handle, nullptr).IsEmpty());
}

TEST(KeyValueTextEdges, AnEmptyKeyLeavesTheTextAsItIs) {
    cKRString text("a=1;=2;");
    SetDelimitedKeyValue(text, "", "3", ';');
    EXPECT_STREQ(text.CStr(), "a=1;=2;");
    // Starts with old text to show that the call clears its output when it finds no value.
    cKRString out("stale");
    GetDelimitedKeyValue("=2;", "", out, ';');
    EXPECT_STREQ(out.CStr(), "");
}

}  // namespace nodesearchtest
