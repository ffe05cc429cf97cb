/*
 * Checks the searches that find a shape-reference node in a tree and the functions that remove
 * extensions by interface. Trees are built from plain groups and a test node that answers the
 * shape-reference interface, with AddChildren keeping the written order because the searches
 * depend on it. The removal test reads each node's extension list back as pointers and compares it
 * with what should be left.
 */
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/extensions/ITagExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/extensions/TagExtension.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/SGExtensionRemoval.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A group node that answers the shape-reference interface, as shape references do.
class ShapeRefTestNode final : public cCompositionTreeNodeT<cICompositionTreeNode> {
public:
    // The extra interface id is all that sets this node apart from a plain group for the searches;
    // other ids go to the base class.
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == kSGShapeRefNodeIID || cCompositionTreeNodeT::IsSupportedInterface(iid);
    }

protected:
    // The new node is returned with one reference counted for the caller, who has to release it.
    cICompositionTreeNode* NewOfClass() override {
        cICompositionTreeNode* node = new ShapeRefTestNode;
        node->AddRef();
        return node;
    }

private:
    // Private, so code outside cannot delete such a node directly or place one on the stack; its
    // life is ruled by its references.
    ~ShapeRefTestNode() override = default;
};

cKRAutoRef<cICompositionTreeNode> Group() {
    return cKRAutoRef<cICompositionTreeNode>(static_cast<cICompositionTreeNode*>(cCompositionTreeNode::Create()));
}

cKRAutoRef<cICompositionTreeNode> ShapeRef() {
    return cKRAutoRef<cICompositionTreeNode>(static_cast<cICompositionTreeNode*>(new ShapeRefTestNode));
}

// Children are listed in the order given (AddChild puts a child first).
void AddChildren(cICompositionTreeNode* parent, const std::vector<cICompositionTreeNode*>& children) {
    // Goes backwards because each child is put in front: for {a, b}, b is added first and a then
    // lands before it. A failed assertion leaves only this helper, and the calling test goes on.
    for (auto it = children.rbegin(); it != children.rend(); ++it) ASSERT_TRUE(parent->AddChild(*it));
}

// Creates the extension by its class id. A failure is recorded without stopping, so the caller
// still gets the handle back.
template <class T>
cKRAutoRef<cIExtension> Make() {
    cKRAutoRef<cIExtension> extension;
    EXPECT_TRUE(KRCreateInstance(T::kCLSID, extension.Receive()));
    return extension;
}

// The pointers are borrowed and in list order; the test's own handles keep removed extensions
// alive for comparison.
std::vector<cIExtension*> Extensions(cIObjectGraphNode* node) {
    std::vector<cIExtension*> list;
    for (cIExtension* e = node->GetFirstExtension(); e; e = e->GetNext()) list.push_back(e);
    return list;
}

class ShapeRefSearchTest : public nodetest::NodeFixture {};

TEST_F(ShapeRefSearchTest, SearchesLookAtAllChildrenBeforeAnyGrandchild) {
    // root: [first: [grandchild (shape)], second (shape)]
    cKRAutoRef<cICompositionTreeNode> root = Group(), first = Group(), second = ShapeRef(), grandchild = ShapeRef();
    AddChildren(root, {first, second});
    AddChildren(first, {grandchild});
    // The second child wins over the grandchild although the first child comes earlier in the
    // list, since all direct children are checked before the search goes down.
    EXPECT_EQ(FindShapeRefNodeBelow(root), second.Get());
    EXPECT_EQ(FindShapeRefNode(root), second.Get());
    EXPECT_EQ(FindShapeRefNodeShallow(root), second.Get());
    EXPECT_EQ(FindShapeRefNode(grandchild), grandchild.Get());
    // The search below a node leaves out the node itself, so a shape without children finds
    // nothing, while FindShapeRefNode accepts its start node.
    EXPECT_EQ(FindShapeRefNodeBelow(grandchild), nullptr);
    EXPECT_EQ(FindShapeRefNodeShallow(first), grandchild.Get());
    EXPECT_EQ(FindShapeRefNode(nullptr), nullptr);
}

TEST_F(ShapeRefSearchTest, BelowEachChildInTurnTheFirstChildsSubtreeWins) {
    // root: [a: [a1: [s1 (shape)]], b: [s2 (shape)]]: the search finishes a before b.
    cKRAutoRef<cICompositionTreeNode> root = Group(), a = Group(), a1 = Group(), b = Group();
    cKRAutoRef<cICompositionTreeNode> s1 = ShapeRef(), s2 = ShapeRef();
    AddChildren(root, {a, b});
    AddChildren(a, {a1});
    AddChildren(a1, {s1});
    AddChildren(b, {s2});
    // s1 lies three levels down and s2 only two, yet s1 wins: neither a nor b is a shape, so the
    // search goes into a and exhausts it before it turns to b. A search level by level would
    // return s2.
    EXPECT_EQ(FindShapeRefNodeBelow(root), s1.Get());
    EXPECT_EQ(FindShapeRefNodeShallow(root), nullptr) << "no deeper search";
    EXPECT_EQ(FindShapeRefNodeBelow(b), s2.Get());
    EXPECT_EQ(FindShapeRefNodeBelow(s2), nullptr);
}

TEST_F(ShapeRefSearchTest, AHundredThousandDeepChainIsSearchedWithoutRecursion) {
    // One nested call per level would mean 100000 stack frames, enough to exhaust a usual stack.
    constexpr size_t kDepth = 100000;
    std::vector<cKRAutoRef<cICompositionTreeNode>> chain;
    chain.reserve(kDepth + 1);
    for (size_t i = 0; i < kDepth; ++i) chain.push_back(Group());
    chain.push_back(ShapeRef());
    // Built from the top down: each node joins as a leaf, so attaching it walks nothing.
    for (size_t i = 0; i < kDepth; ++i) ASSERT_TRUE(chain[i]->AddChild(chain[i + 1]));
    EXPECT_EQ(FindShapeRefNodeBelow(chain[0]), chain[kDepth].Get());
    EXPECT_EQ(FindShapeRefNodeShallow(chain[0]), nullptr);
}

TEST_F(ShapeRefSearchTest, ExtensionsSupportingAnInterfaceLeaveTheNodeAndItsSubtree) {
    cKRAutoRef<cICompositionTreeNode> root = Group(), child = Group(), grandchild = Group(), other = Group();
    AddChildren(root, {child});
    AddChildren(child, {grandchild});
    cKRAutoRef<cIExtension> bone = Make<cBoneDataExtension>(), rootSkin = Make<cSkinExtension>();
    cKRAutoRef<cIExtension> tag = Make<cTagExtension>(), childSkin = Make<cSkinExtension>();
    cKRAutoRef<cIExtension> deepSkin = Make<cSkinExtension>(), otherSkin = Make<cSkinExtension>();
    // Skins first, between and last on the lists.
    ASSERT_TRUE(root->AddExtension(bone));
    ASSERT_TRUE(root->AddExtension(rootSkin));
    ASSERT_TRUE(child->AddExtension(childSkin));
    ASSERT_TRUE(child->AddExtension(tag));
    ASSERT_TRUE(grandchild->AddExtension(deepSkin));
    ASSERT_TRUE(other->AddExtension(otherSkin));

    // The child loses its skin and keeps the tag, while the root above it still has both of its
    // extensions.
    RemoveExtensionsSupporting(cISkinExtension::kIID, child);
    EXPECT_EQ(Extensions(child), std::vector<cIExtension*>{tag.Get()});
    EXPECT_EQ(Extensions(root).size(), 2u) << "only the node itself";

    // The child has no skin left by now, so this also covers a node with nothing to remove on the
    // way down to the grandchild.
    RemoveExtensionsInSubtree(cISkinExtension::kIID, root);
    EXPECT_EQ(Extensions(root), std::vector<cIExtension*>{bone.Get()});
    EXPECT_EQ(Extensions(child), std::vector<cIExtension*>{tag.Get()});
    EXPECT_TRUE(Extensions(grandchild).empty());
    EXPECT_EQ(Extensions(other).size(), 1u) << "outside the subtree";
    // The test's handle keeps the removed skin alive, so its owner can be read: removal must clear
    // it, or it would still point at the root.
    EXPECT_EQ(rootSkin->GetOwner(), nullptr);
}

}  // namespace
