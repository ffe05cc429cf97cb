// Composition trees, transform nodes and their spatial upkeep, visitors and collectors,
// and resource collections read from records made by the independent Python encoder.
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/ISGSpatialScene.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGTypedValueKinds.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/walks/SGBoneTransforms.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/tests/NodeTestSupport.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace treetest {

using nodetest::Bytes;
using nodetest::FromHex;

constexpr uint32_t kCollectionType = 0xe519c933;

// A group node that records the messages it handles and, with the scene bit, stands for
// the scene: it keeps the queue of nodes waiting for partitioning.
class TreeProbe final : public cCompositionTreeNodeT<cICompositionTreeNode>, public cISGSceneQueue {
public:
    // With scene set, the probe carries the scene bit, and that bit is what makes QueryInterface
    // answer for cISGSceneQueue. Without it the probe is an ordinary group node that only keeps
    // the two message logs.
    static cKRAutoRef<TreeProbe> Make(bool scene = false) {
        cKRAutoRef<TreeProbe> probe(new TreeProbe);
        if (scene) probe->SetMaskBit(kSceneNodeMaskBit, true);
        return probe;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cISGSceneQueue::kIID && TestMaskBit(kSceneNodeMaskBit)) {
            *out = static_cast<cISGSceneQueue*>(this);
            return true;
        }
        return cCompositionTreeNodeT::QueryInterface(iid, out);
    }
    // The kind is copied out before the message goes on to the base class, so the logs hold kinds
    // in order of arrival and keep no pointer to the sender's data.
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        if (id == kSGMsgSubordinateListChanged) listKinds.push_back(static_cast<sSGSubordinateListChanged*>(data)->kind);
        if (id == kSGMsgGraphConnChanged) connKinds.push_back(static_cast<sSGGraphConnChanged*>(data)->kind);
        cCompositionTreeNodeT::HandleMessage(id, word, data, source);
    }
    void QueuePartitioningUpdate(cICompositionTreeNode* node) override { queued.push_back(node); }
    // std::erase takes out every entry equal to node and does nothing when there is none, so a
    // second unqueue does no harm. The queue holds plain pointers and keeps no node alive.
    void UnqueuePartitioningUpdate(cICompositionTreeNode* node) override { std::erase(queued, node); }

    std::vector<uint32_t> listKinds;
    std::vector<uint32_t> connKinds;
    std::vector<cICompositionTreeNode*> queued;

protected:
    // AddRef runs before the plain pointer goes out, so the caller receives a node that already
    // has one reference. The new probe has empty logs and is not given the scene bit here.
    cICompositionTreeNode* NewOfClass() override {
        TreeProbe* probe = new TreeProbe;
        probe->AddRef();
        return probe;
    }
};

// A transform node with the shape bit that records its spatial updates, and the stale
// bits of the watched nodes at each.
class TreeShapeProbe final : public cTransformNodeT<cITransformNode> {
public:
    static cKRAutoRef<TreeShapeProbe> Make() {
        cKRAutoRef<TreeShapeProbe> shape(new TreeShapeProbe);
        shape->SetMaskBit(kShapeRefNodeMaskBit, true);
        return shape;
    }
    // Each call adds one element to calls and one to watchedStale, so the same index in both
    // describes the same update. The entries are copied because they arrive as a bare pointer and
    // a count.
    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* entries,
                                 uint32_t count) override {
        calls.emplace_back(entries, entries + count);
        // One character per watched node, in the order of watched: '1' for stale, '0' for fresh.
        // The bits are read before the base class does its own update, so they show the state at
        // the moment the shape's turn comes.
        std::string& stale = watchedStale.emplace_back();
        for (cICompositionTreeNode* node : watched)
            stale += node->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit) ? '1' : '0';
        cTransformNodeT::UpdateCachedSpatialData(world, entries, count);
    }
    std::vector<std::vector<sSGBoneEntry>> calls;
    // Plain pointers: the test that fills this list must hold the nodes until the update has run.
    std::vector<cICompositionTreeNode*> watched;
    std::vector<std::string> watchedStale;

protected:
    cICompositionTreeNode* NewOfClass() override {
        TreeShapeProbe* shape = new TreeShapeProbe;
        shape->AddRef();
        return shape;
    }
};

// A transform node that writes its name and world translation into a shared log at each
// spatial update, so a test sees the refresh's order across skeletons.
class TreeOrderProbe final : public cTransformNodeT<cITransformNode> {
public:
    // The log is borrowed, not owned, and must outlive every update of the node. It is set before
    // the transform and the bone id, since UpdateCachedSpatialData uses mLog without checking it
    // for null.
    static cKRAutoRef<TreeOrderProbe> Make(const char* name, std::vector<std::pair<std::string, Vector3f>>* log,
                                           Vector3f translation, int32_t bone) {
        cKRAutoRef<TreeOrderProbe> node(new TreeOrderProbe);
        node->SetName(name);
        node->mLog = log;
        node->SetLocalRigidTransform({translation, {}});
        node->SetBoneID(bone);
        return node;
    }
    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* entries,
                                 uint32_t count) override {
        // The entry is written before the base class runs, so the log shows the order in which
        // updates begin.
        mLog->emplace_back(GetName(), world.translation);
        cTransformNodeT::UpdateCachedSpatialData(world, entries, count);
    }

protected:
    // Gives no new node: the test that uses this class links and updates its probes but never
    // clones them.
    cICompositionTreeNode* NewOfClass() override { return nullptr; }

private:
    std::vector<std::pair<std::string, Vector3f>>* mLog = nullptr;
};

// A null name leaves the node unnamed; ChildNames and WalkNames then print it as "-".
cKRAutoRef<cICompositionTreeNode> NewGroup(const char* name = nullptr) {
    cKRAutoRef<cICompositionTreeNode> node(static_cast<cICompositionTreeNode*>(cCompositionTreeNode::Create()));
    if (name) node->SetName(name);
    return node;
}

// The defaults give a node without a bone and with a default-built rotation, so the simple tests
// can find world positions by adding translations.
cKRAutoRef<cITransformNode> NewTransform(const char* name, Vector3f translation, int32_t bone = kSGNoBone,
                                         Quaternionf rotation = {}) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    if (name) node->SetName(name);
    node->SetLocalTransform(translation, rotation);
    node->SetBoneID(bone);
    return node;
}

// The names of the children, first to last.
std::string ChildNames(cICompositionTreeNode* node) {
    // Each name is followed by one space, the last one too. Two children A and B give "A B ", and
    // a node without children gives an empty string, so expected strings must end in a space.
    std::string names;
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        names += std::string(child->GetName() ? child->GetName() : "-") + " ";
    return names;
}

// The names along a subtree walk.
std::string WalkNames(cICompositionTreeNode* root, bool postOrder, cISGNodeFilter* filter) {
    // The walk is a pair of iterators: begin is advanced in place until it equals end. A null
    // filter is allowed and leaves no node out.
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, postOrder, filter);
    std::string names;
    for (; !range.begin->Equals(*range.end); range.begin->Advance())
        names += std::string(range.begin->Get()->GetName() ? range.begin->Get()->GetName() : "-") + " ";
    return names;
}

// Answers a fixed decision for the node named so, 0 for the others.
class TreeNameFilter final : public cISGNodeFilter {
public:
    // The walk test shows what the decisions do: 1 leaves out the node but still walks its
    // children, while 2 leaves out its whole subtree.
    TreeNameFilter(const char* name, uint32_t decision) : mName(name), mDecision(decision) {}
    uint32_t Filter(cICompositionTreeNode* node) override {
        return node->GetName() && mName == node->GetName() ? mDecision : kVisit;
    }

private:
    std::string mName;
    uint32_t mDecision;
};

// The tests work by resource name: records go into mSegment and come back as nodes through
// mManager, with CollectionKey turning the name into the key on both sides.
class TreeNodeTest : public nodetest::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        // Ties the collection type to the scene graph resource factory, so that GetResource can
        // build nodes from the records the tests store. It comes after the base class setup
        // because it uses the fixture's mManager.
        mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kCollectionType, nullptr);
    }
    // The key comes from the name and the fixed collection type alone, so putting, loading, saving
    // and removing under one name all meet at the same key.
    cKRResKey CollectionKey(const char* name) {
        cKRResKey key{};
        SGResourceNameToKey(&key, name, kCollectionType, nullptr);
        return key;
    }
    // Puts the record under the name and loads it by key; null when the load failed.
    cKRAutoRef<cIResourceNode> LoadCollection(const char* name, const Bytes& record) {
        mSegment->Put(CollectionKey(name), record);
        cKRAutoRef<cIResourceNode> loaded;
        // The result of the call is not looked at: loaded stays empty when nothing is received,
        // and the tests check the reference itself.
        mManager->GetResource(CollectionKey(name), cIResourceNode::kIID, loaded.ReceiveVoid(), 0, 0);
        return loaded;
    }
    // The resource must be named first, because the bytes are read back under the key of that
    // name, and marked modified before FlushModified is asked to write it. The checks are EXPECT
    // and not ASSERT, since a gtest ASSERT returns without a value and cannot stand in a function
    // that returns Bytes.
    Bytes SaveCollection(cIResourceNode* node, const char* name) {
        cISGResource* resource = node->GetSGResource();
        EXPECT_TRUE(resource->SetName(name, mSegment));
        resource->SetModified(true);
        EXPECT_TRUE(resource->FlushModified());
        return mSegment->Get(CollectionKey(name));
    }
    // The first argument picks the kind of record and the rest describe it. The script answers in
    // hex text, which callers pass through FromHex.
    static std::string Encoder(const std::vector<std::string>& arguments) {
        return RunTestScript("sgrecord.py", arguments);
    }
};

TEST_F(TreeNodeTest, AddChildPutsEachChildFirstAndTellsTheParent) {
    cKRAutoRef<TreeProbe> parent = TreeProbe::Make();
    cKRAutoRef<cICompositionTreeNode> a = NewGroup("A"), b = NewGroup("B"), c = NewGroup("C");
    ASSERT_TRUE(parent->AddChild(a));
    ASSERT_TRUE(parent->AddChild(b));
    EXPECT_EQ(parent->GetFirstChild(), b.Get());
    EXPECT_EQ(b->GetNextSibling(), a.Get());
    EXPECT_EQ(a->GetPreviousSibling(), b.Get());
    EXPECT_EQ(a->GetParent(), static_cast<cICompositionTreeNode*>(parent.Get()));
    // Each AddChild reports two list kinds, 0 and then 2, and one connection kind, 0. Two
    // additions therefore give {0, 2, 0, 2} and {0, 0}; the order inside each pair is part of what
    // is checked.
    EXPECT_EQ(parent->listKinds, (std::vector<uint32_t>{0, 2, 0, 2}));
    EXPECT_EQ(parent->connKinds, (std::vector<uint32_t>{0, 0}));

    // Removing the middle child relinks its neighbours both ways.
    ASSERT_TRUE(parent->AddChild(c));
    // The list is C, B, A at this point, so B has a neighbour on both sides and the removal has to
    // mend C's next link and A's previous link. The test's own reference keeps B alive for the
    // parent check below.
    ASSERT_TRUE(parent->RemoveChild(b));
    EXPECT_EQ(ChildNames(parent), "C A ");
    EXPECT_EQ(c->GetNextSibling(), a.Get());
    EXPECT_EQ(a->GetPreviousSibling(), c.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(parent->connKinds.back(), sSGGraphConnChanged::kDetaching);
    // Only the last two entries are compared, because adding C has put another 0, 2 in the log.
    // The whole log is now 0, 2, 0, 2, 0, 2, 1, 3, and the removal is the closing 1, 3.
    EXPECT_EQ(std::vector<uint32_t>(parent->listKinds.end() - 2, parent->listKinds.end()),
              (std::vector<uint32_t>{1, 3}));
}

TEST_F(TreeNodeTest, AddChildRefusesNodesThatWouldShareOrLoop) {
    cKRAutoRef<cICompositionTreeNode> root = NewGroup("R"), mid = NewGroup("M"), leaf = NewGroup("L"),
                                      other = NewGroup("O");
    ASSERT_TRUE(root->AddChild(mid));
    ASSERT_TRUE(mid->AddChild(leaf));
    // With the chain R, M, L the rows try, in order: no child, a node under itself, an ancestor
    // under its own descendant (which would close a loop), and two nodes that already have a
    // parent, one a leaf and one with a child of its own.
    const struct {
        cICompositionTreeNode* parent;
        cICompositionTreeNode* child;
    } refused[] = {{leaf, nullptr}, {leaf, leaf}, {leaf, root}, {other, leaf}, {other, mid}};
    for (const auto& c : refused) EXPECT_FALSE(c.parent->AddChild(c.child));
    // L has a parent, but not this one, so the removal is refused. The checks after it make sure
    // that no refused call has changed a link.
    EXPECT_FALSE(other->RemoveChild(leaf));
    EXPECT_EQ(ChildNames(root), "M ");
    EXPECT_EQ(ChildNames(mid), "L ");
    EXPECT_EQ(root->GetParent(), nullptr);
}

TEST_F(TreeNodeTest, SubtreeWalksFollowTheFilters) {
    // R with children A (child A1) and B, in that list order.
    cKRAutoRef<cICompositionTreeNode> r = NewGroup("R"), a = NewGroup("A"), a1 = NewGroup("A1"), b = NewGroup("B");
    // B is added before A because each new child goes to the front; adding them in this order
    // gives the list A, B.
    r->AddChild(b);
    r->AddChild(a);
    a->AddChild(a1);
    // In pre-order, decision 1 on A turns "R A A1 B " into "R A1 B ", and decision 2 gives "R B "
    // because A1 goes with it. In post-order the full walk is "A1 A B R ", and the same decisions
    // give "A1 B R " and "B R ". Decision 1 on the start node drops only that node.
    const struct {
        bool postOrder;
        const char* filtered;
        uint32_t decision;
        const char* expected;
    } cases[] = {
        {false, "", 0, "R A A1 B "}, {false, "A", 1, "R A1 B "}, {false, "A", 2, "R B "},
        {false, "R", 1, "A A1 B "},  {true, "", 0, "A1 A B R "},  {true, "A", 1, "A1 B R "},
        {true, "A", 2, "B R "},
    };
    for (const auto& c : cases) {
        TreeNameFilter filter(c.filtered, c.decision);
        EXPECT_EQ(WalkNames(r, c.postOrder, &filter), c.expected) << c.postOrder << " " << c.filtered;
    }
    EXPECT_EQ(WalkNames(r, false, nullptr), "R A A1 B ");
}

TEST_F(TreeNodeTest, WalksGoPastTheInlineFrames) {
    // Every node has one child at most, so a walk that reaches the last node is 40 levels deep.
    // Each node is named after its depth, which makes the expected strings easy to build.
    constexpr int kDepth = 40;
    std::vector<cKRAutoRef<cICompositionTreeNode>> chain;
    for (int i = 0; i < kDepth; ++i) {
        chain.push_back(NewGroup(std::to_string(i).c_str()));
        if (i > 0) {
            ASSERT_TRUE(chain[size_t(i - 1)]->AddChild(chain.back()));
        }
    }
    std::string pre, post;
    // In a chain, pre-order is simply top to bottom, 0 to 39, and post-order is the exact reverse,
    // 39 to 0.
    for (int i = 0; i < kDepth; ++i) pre += std::to_string(i) + " ";
    for (int i = kDepth - 1; i >= 0; --i) post += std::to_string(i) + " ";
    EXPECT_EQ(WalkNames(chain[0], false, nullptr), pre);
    EXPECT_EQ(WalkNames(chain[0], true, nullptr), post);
    // A copy of an iterator deep in the chain walks on by itself.
    sSGSubtreeRange range;
    chain[0]->GetSubtreeRange(&range, false, nullptr);
    // The walk begins at node 0, so 30 steps bring it to node 30. The copy then steps alone to 31
    // while the first iterator stays on 30, which shows that the two share no position even this
    // deep in the chain.
    for (int i = 0; i < 30; ++i) range.begin->Advance();
    cKRAutoRef<cSGTreeIterator> copy;
    copy.Adopt(range.begin->Clone());
    copy->Advance();
    EXPECT_STREQ(copy->Get()->GetName(), "31");
    EXPECT_STREQ(range.begin->Get()->GetName(), "30");
}

TEST_F(TreeNodeTest, ClonesInThreeModesAndMapsReferencesInTheTree) {
    cKRAutoRef<cICompositionTreeNode> r = NewGroup("R"), a = NewGroup("A"), b = NewGroup("B"), a1 = NewGroup("A1");
    r->AddChild(a);
    r->AddChild(b);  // children B, A
    a->AddChild(a1);
    // Two bits with opposite fates: the partitioning bit belongs to the node's own place in a
    // scene and must not reach a clone, while bit 5 stands for ordinary state that must.
    r->SetMaskBit(kPartitioningUpdateReqMaskBit, true);
    r->SetMaskBit(5, true);
    // Mode 0 copies the node without its children, mode 1 copies the subtree, and mode 2 gives a
    // node with neither name nor children. Mode 1 turns the list B, A into A, B, because the
    // clones are added in source order and each goes to the front.
    const struct {
        uint32_t mode;
        const char* name;
        const char* children;
    } cases[] = {{0, "R", ""}, {1, "R", "A B "}, {2, nullptr, ""}};
    for (const auto& c : cases) {
        cKRAutoRef<cICompositionTreeNode> clone;
        ASSERT_TRUE(r->Clone(c.mode, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr));
        EXPECT_NE(clone.Get(), r.Get());
        // EXPECT_STREQ takes two null pointers as equal, so the null in the mode 2 row checks that
        // the clone has no name.
        EXPECT_STREQ(clone->GetName(), c.name);
        EXPECT_EQ(ChildNames(clone), c.children);
        if (c.mode == 2) continue;
        EXPECT_EQ(clone->TestMaskBit(5), 1u);
        EXPECT_EQ(clone->TestMaskBit(kPartitioningUpdateReqMaskBit), 0u);
        // A clone starts out stale although its source's bits are copied, so its cached spatial
        // data is due for a refresh.
        EXPECT_EQ(clone->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 1u);
    }
    // A context maps the nodes of its tree to their one clone, and nothing else.
    cKRAutoRef<cSGCloneContext> context(new cSGCloneContext(r));
    cKRAutoRef<cICompositionTreeNode> clone;
    ASSERT_TRUE(r->Clone(1, cICompositionTreeNode::kIID, clone.ReceiveVoid(), context));
    cKRAutoRef<cICompositionTreeNode> mapped, again, outside;
    ASSERT_TRUE(context->GetClone(a1, cICompositionTreeNode::kIID, mapped.ReceiveVoid()));
    // The clone's children are A, B, so its first child is the clone of A, and the first child of
    // that is the clone of A1. The context must answer with this very node and not make another
    // one.
    EXPECT_EQ(mapped.Get(), clone->GetFirstChild()->GetFirstChild());
    EXPECT_STREQ(mapped->GetName(), "A1");
    // Asking a second time must give the same node, so several references to A1 inside the tree
    // would all end at one clone.
    context->GetClone(a1, cICompositionTreeNode::kIID, again.ReceiveVoid());
    EXPECT_EQ(again.Get(), mapped.Get());
    // S has no link to the tree the context was made for: the lookup fails and the output
    // reference stays null.
    cKRAutoRef<cICompositionTreeNode> stranger = NewGroup("S");
    EXPECT_FALSE(context->GetClone(stranger, cICompositionTreeNode::kIID, outside.ReceiveVoid()));
    EXPECT_EQ(outside.Get(), nullptr);
}

// A rigid transform as an Eigen isometry.
Eigen::Isometry3f ToEigen(const cKRRigidTransform& t) {
    Eigen::Isometry3f out = Eigen::Isometry3f::Identity();
    // Eigen's constructor takes w first, while the quaternions in these tests are written x, y, z,
    // w. Passing the four values in the latter order would give another rotation.
    out.linear() = Eigen::Quaternionf(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z).toRotationMatrix();
    out.translation() = Eigen::Vector3f(t.translation.x, t.translation.y, t.translation.z);
    return out;
}

// Comparing matrices instead of quaternions treats q and -q as the same rotation. isApprox uses a
// relative tolerance, here 1e-5 of the matrix norm, so rounding in the two chains of arithmetic
// does not matter.
void ExpectSameTransform(const cKRRigidTransform& ours, const Eigen::Isometry3f& reference) {
    const Eigen::Isometry3f mine = ToEigen(ours);
    EXPECT_TRUE(mine.matrix().isApprox(reference.matrix(), 1e-5f)) << mine.matrix() << "\n" << reference.matrix();
}

TEST_F(TreeNodeTest, WorldTransformsComposeUpTheTree) {
    cKRAutoRef<cITransformNode> parent = NewTransform("P", {0, 2, 0}), child = NewTransform("C", {1, 0, 0});
    cKRAutoRef<cICompositionTreeNode> group = NewGroup("G");
    // A plain group between two transform nodes must pass its parent's world on unchanged: {0, 2,
    // 0} and {1, 0, 0} add up to {1, 2, 0}.
    parent->AddChild(group);
    group->AddChild(child);
    cKRRigidTransform world;
    child->GetWorldRigidTransform(&world);
    EXPECT_EQ(world.translation, (Vector3f{1, 2, 0}));
    parent->GetWorldRigidTransform(&world);
    EXPECT_EQ(world.translation, (Vector3f{0, 2, 0}));

    // A rotated three-level skeleton against Eigen.
    const float h = 0.70710678f;
    cKRAutoRef<cITransformNode> hip = NewTransform("Hip", {1, 2, 3}, 0, {0, 0, h, h});
    cKRAutoRef<cITransformNode> knee = NewTransform("Knee", {0, -4, 0.5f}, 1, {h, 0, 0, h});
    cKRAutoRef<cITransformNode> foot = NewTransform("Foot", {0.25f, -3, 1}, 2, {0, 0.6f, 0, 0.8f});
    hip->AddChild(knee);
    knee->AddChild(foot);
    const cITransformNode* levels[] = {hip, knee, foot};
    Eigen::Isometry3f reference = Eigen::Isometry3f::Identity();
    for (const cITransformNode* level : levels) {
        cKRRigidTransform local;
        const_cast<cITransformNode*>(level)->GetLocalRigidTransform(&local);
        // Levels are taken from the root down, so multiplying the local transform on the right
        // gives parent times local at each step. The opposite order would agree at the hip and
        // differ from the knee on.
        reference = reference * ToEigen(local);
        const_cast<cITransformNode*>(level)->GetWorldRigidTransform(&world);
        ExpectSameTransform(world, reference);
    }
    // The general form of the local transform agrees with the rigid one.
    cKRTransform general;
    foot->ApplyLocalTransform(&general, cKRTransform{});
    cKRRigidTransform local;
    foot->GetLocalRigidTransform(&local);
    // q must be copied before p is overwritten. The general form writes its result into p from a
    // separate input point, while the rigid form changes q in place.
    Vector3f p{1, 1, 1}, q = p;
    general.TransformPoint(p, Vector3f{1, 1, 1});
    local.TransformPoint(q);
    EXPECT_NEAR(p.x, q.x, 1e-5f);
    EXPECT_NEAR(p.z, q.z, 1e-5f);
}

TEST_F(TreeNodeTest, ASkeletonGivesItsShapesAllItsBonesOnce) {
    cKRAutoRef<cITransformNode> root = NewTransform("R", {0, 0, 1}, 0);
    cKRAutoRef<cITransformNode> bone1 = NewTransform("B1", {1, 0, 0}, 1), bone2 = NewTransform("B2", {0, 1, 0}, 2);
    cKRAutoRef<TreeShapeProbe> shape = TreeShapeProbe::Make();
    // A nested skeleton with its own bone 7 and shape.
    cKRAutoRef<cITransformNode> inner = NewTransform("I", {5, 0, 0}, 0), bone7 = NewTransform("B7", {0, 0, 2}, 7);
    cKRAutoRef<TreeShapeProbe> innerShape = TreeShapeProbe::Make();
    root->AddChild(shape);
    root->AddChild(bone2);
    root->AddChild(bone1);
    bone2->AddChild(inner);
    inner->AddChild(bone7);
    inner->AddChild(innerShape);
    // Each node is marked fresh on its own turn: when the outer skeleton's shape is
    // updated, the nested skeleton's nodes are still stale.
    shape->watched = {root, bone1, bone2, inner, bone7};
    SGUpdateSpatialData(root);
    EXPECT_EQ(shape->watchedStale, (std::vector<std::string>{"00011"}));
    ASSERT_EQ(shape->calls.size(), 1u);
    std::vector<int32_t> bones;
    for (const sSGBoneEntry& entry : shape->calls[0]) bones.push_back(entry.bone);
    // The outer shape gets only its own skeleton's bones; the nested 0 and 7 go to the inner
    // shape. Entry 1 is B1, whose world is {0, 0, 1} plus {1, 0, 0}.
    EXPECT_EQ(bones, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(shape->calls[0][1].world.translation, (Vector3f{1, 0, 1}));
    ASSERT_EQ(innerShape->calls.size(), 1u);
    ASSERT_EQ(innerShape->calls[0].size(), 2u);
    EXPECT_EQ(innerShape->calls[0][1].bone, 7);
    // The inner skeleton builds on the outer one: R {0, 0, 1}, B2 {0, 1, 0}, I {5, 0, 0} and B7
    // {0, 0, 2} add up to {5, 1, 3}.
    EXPECT_EQ(innerShape->calls[0][1].world.translation, (Vector3f{5, 1, 3}));
    EXPECT_EQ(bone7->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);

    // Moving a bone marks its whole skeleton from the root, and only once.
    bone1->SetTranslation({2, 0, 0});
    EXPECT_EQ(root->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 1u);
    EXPECT_EQ(bone2->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 1u);
    // Clearing the root alone leaves B2 stale. If the next move walked the skeleton again, the
    // root's bit would come back; it stays 0 because the change stops at a node that is already
    // stale.
    root->SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, false);
    bone2->SetTranslation({0, 3, 0});  // already stale: nothing is walked
    EXPECT_EQ(root->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);
}

TEST_F(TreeNodeTest, TheRefreshComposesEachBoneOntoItsParentsWorldBitForBit) {
    // Rotated bones with several children each, some under a group node: every world the
    // shapes receive is the bone's local transform composed onto its parent's world, bit
    // for bit. Past the table, turns about uneven axes by uneven angles, some not of unit
    // length, so that any other order of the arithmetic shows in the last bits.
    const Quaternionf turns[] = {{0, 0, 0.6f, 0.8f}, {0.28f, 0, 0, 0.96f}, {0, 0.6f, 0, 0.8f}, {0.36f, 0.48f, 0, 0.8f}};
    // Bones 0 to 3 use the table. Later ones turn about the unit axis (0.48, -0.6, 0.64), so the
    // quaternion's length is the value of length: 1 when the id divides by 3, otherwise a little
    // more, such as 1.07 for bone 7.
    auto turnOf = [&turns](int32_t bone) -> Quaternionf {
        if (size_t(bone) < std::size(turns)) return turns[bone];
        const float angle = 0.37f * float(bone), length = bone % 3 == 0 ? 1.0f : 1.0f + 0.01f * float(bone);
        const float s = length * std::sin(angle), c = length * std::cos(angle);
        return {0.48f * s, -0.6f * s, 0.64f * s, c};
    };
    // 31 nodes fill a binary tree of five levels in which the parent of bone n is (n - 1) / 2:
    // bones 1 and 2 hang from 0, and bone 30 from 14.
    constexpr int32_t kBones = 31;
    std::vector<cKRAutoRef<cITransformNode>> bones;
    std::vector<cKRAutoRef<cICompositionTreeNode>> groups;
    for (int32_t bone = 0; bone < kBones; ++bone) {
        const float step = 0.1f * float(bone);
        bones.push_back(NewTransform(nullptr, {0.5f + step, 1.25f - step * step, -0.75f * step}, bone, turnOf(bone)));
        if (bone == 0) continue;
        cICompositionTreeNode* parent = bones[size_t(bone - 1) / 2];
        // Bones 3, 8, 13, 18, 23 and 28 get a group between them and their parent bone. The
        // expected worlds below ignore these groups, since a group adds no transform of its own.
        if (bone % 5 == 3) {
            groups.push_back(NewGroup());
            parent->AddChild(groups.back());
            parent = groups.back();
        }
        parent->AddChild(bones.back());
    }
    cKRAutoRef<TreeShapeProbe> shape = TreeShapeProbe::Make();
    bones[0]->AddChild(shape);
    SGUpdateSpatialData(bones[0]);
    ASSERT_EQ(shape->calls.size(), 1u);
    std::vector<cKRRigidTransform> expected(bones.size());
    // Ascending order is enough: a parent's id is lower than its child's, so expected[(bone - 1) /
    // 2] is already filled in when it is read. Bone 0 is composed onto a default transform instead
    // of being copied, so it goes through the same arithmetic as the others.
    for (size_t bone = 0; bone < bones.size(); ++bone) {
        cKRRigidTransform local;
        bones[bone]->GetLocalRigidTransform(&local);
        const cKRRigidTransform parent = bone == 0 ? cKRRigidTransform{} : expected[(bone - 1) / 2];
        cKRRigidTransform::ComposeInto(expected[bone], local, parent);
    }
    ASSERT_EQ(shape->calls[0].size(), bones.size());
    for (const sSGBoneEntry& entry : shape->calls[0]) {
        // These are ASSERTs because the id is used as an index right after. Entries are matched by
        // bone id and not by their place in the list.
        ASSERT_GE(entry.bone, 0);
        ASSERT_LT(size_t(entry.bone), bones.size());
        // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0 and lets no
        // rounding difference through. A refresh that multiplied in another order could be equally
        // accurate and still fail here.
        EXPECT_EQ(std::memcmp(&entry.world, &expected[size_t(entry.bone)], sizeof(cKRRigidTransform)), 0)
            << "bone " << entry.bone;
    }
    for (const auto& group : groups) EXPECT_EQ(group->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);
}

TEST_F(TreeNodeTest, TheRefreshVisitsEachSkeletonInPreOrderAndNestedSkeletonsByTheirParentsOrder) {
    // R(bone 0): A(1) [S2(0) [S2a(4)], A1(3) [S3(0)]], S1(0) [S1a(1)], G (group) [B(2) [B1, S4(0)]].
    // Nested skeletons follow their skeleton, ordered by where their parent stands in it
    // (then by sibling order), not by where they stand themselves: S1 before S2.
    std::vector<std::pair<std::string, Vector3f>> log;
    auto make = [&log](const char* name, Vector3f at, int32_t bone) { return TreeOrderProbe::Make(name, &log, at, bone); };
    cKRAutoRef<TreeOrderProbe> r = make("R", {0, 0, 1}, 0), a = make("A", {1, 0, 0}, 1), a1 = make("A1", {0, 1, 0}, 3);
    // B1 has no bone id, yet it is expected in the log: the refresh updates every transform node
    // of the skeleton, with or without a bone.
    cKRAutoRef<TreeOrderProbe> b = make("B", {0, 2, 0}, 2), b1 = make("B1", {0, 0, 4}, kSGNoBone);
    cKRAutoRef<TreeOrderProbe> s1 = make("S1", {3, 0, 0}, 0), s1a = make("S1a", {0, 3, 0}, 1);
    cKRAutoRef<TreeOrderProbe> s2 = make("S2", {0, 0, 5}, 0), s2a = make("S2a", {5, 0, 0}, 4);
    cKRAutoRef<TreeOrderProbe> s3 = make("S3", {6, 0, 0}, 0), s4 = make("S4", {0, 7, 0}, 0);
    cKRAutoRef<cICompositionTreeNode> g = NewGroup("G");
    // Each added child goes first: the lists are built last to first.
    const std::pair<cICompositionTreeNode*, cICompositionTreeNode*> links[] = {
        {b, s4}, {b, b1}, {g, b}, {r, g}, {s1, s1a}, {r, s1}, {a1, s3}, {a, a1}, {s2, s2a}, {a, s2}, {r, a}};
    for (const auto& [parent, child] : links) ASSERT_TRUE(parent->AddChild(child));
    // Drops whatever may have been logged while the tree was being built, so that the log
    // describes this one refresh.
    log.clear();
    SGUpdateSpatialData(r);
    std::string order;
    for (const auto& [name, at] : log) order += name + " ";
    // The outer skeleton comes first: R A A1 B B1. The nested ones hang from R (S1), A (S2), A1
    // (S3) and B (S4), and follow in the order of those parents. A plain pre-order walk would
    // reach S2 before S1.
    EXPECT_EQ(order, "R A A1 B B1 S1 S1a S2 S2a S3 S4 ");
    const std::pair<const char*, Vector3f> worlds[] = {{"A1", {1, 1, 1}},  {"B", {0, 2, 1}},   {"B1", {0, 2, 5}},
                                                       {"S1a", {3, 3, 1}}, {"S2a", {6, 0, 6}}, {"S3", {7, 1, 1}},
                                                       {"S4", {0, 9, 1}}};
    // Names are searched for in the log, and a name that was not there would go by in silence; the
    // order string checked above already shows that each one is logged exactly once. As an
    // example, S2a is R, A, S2 and S2a added up: {6, 0, 6}.
    for (const auto& [name, expected] : worlds)
        for (const auto& [logged, at] : log)
            if (logged == name) {
                EXPECT_EQ(at, expected) << name;
            }
    EXPECT_EQ(g->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);
}

TEST_F(TreeNodeTest, BoundedNodesAreQueuedAtTheSceneOnAttachAndUnqueuedOnDetach) {
    cKRAutoRef<TreeProbe> scene = TreeProbe::Make(true);
    cKRAutoRef<cICompositionTreeNode> group = NewGroup("G");
    cKRAutoRef<cITransformNode> bounded = NewTransform("Bd", {});
    bounded->SetMaskBit(kBoundedNodeMaskBit, true);
    // The node is put under the group before the group joins the scene, so attaching has to look
    // through the whole subtree for bounded nodes and not just at the node being added. Detaching
    // the group must undo the same work.
    group->AddChild(bounded);
    ASSERT_TRUE(scene->AddChild(group));
    EXPECT_EQ(scene->queued, (std::vector<cICompositionTreeNode*>{bounded.Get()}));
    EXPECT_EQ(bounded->TestMaskBit(kPartitioningUpdateReqMaskBit), 1u);
    EXPECT_EQ(bounded->GetScene(), static_cast<cICompositionTreeNode*>(scene.Get()));
    ASSERT_TRUE(scene->RemoveChild(group));
    EXPECT_TRUE(scene->queued.empty());
    EXPECT_EQ(bounded->TestMaskBit(kPartitioningUpdateReqMaskBit), 0u);
}

TEST_F(TreeNodeTest, TransformAttributesAndBoneIdChanges) {
    cKRAutoRef<cITransformNode> node = NewTransform("N", {});
    const cKRTypedValueOf<7> rigid{{kSGTypedRigidTransform}, {}};
    cKRTypedValueOf<7> value = rigid;
    // Seven words: the translation x, y, z and then the rotation x, y, z, w, which has unit length
    // (0.36 + 0.64). memcpy moves the bits of the floats unchanged.
    const float words[7] = {1, 2, 3, 0, 0, 0.6f, 0.8f};
    std::memcpy(value.words, words, sizeof(words));
    node->SetAttribute(kSGAttrBoneTransform, 0, &value);
    cKRTypedValueOf<3> translation{{kSGTypedFloat3}, {}};
    node->GetAttribute(&translation, kSGAttrBoneTranslation, 0);
    float got[3];
    std::memcpy(got, translation.words, sizeof(got));
    // The translation attribute reads back the first three of the seven words, so its last word is
    // the z value, 3.
    EXPECT_EQ(got[2], 3.0f);
    cKRTypedValueOf<1> bone{{kSGTypedInt32}, {9}};
    node->SetAttribute(kSGAttrBoneID, 0, &bone);
    EXPECT_EQ(node->GetBoneID(), 9);
    // The same bone id again changes and marks nothing.
    node->SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, false);
    node->SetBoneID(9);
    EXPECT_EQ(node->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);
}

TEST_F(TreeNodeTest, EveryRegisteredKindHasItsSize) {
    const struct {
        uint32_t kind;
        uint32_t size;
    } cases[] = {{kSGTypedFloat1, 4},         {kSGTypedFloat2, 8},
                 {kSGTypedFloat3, 12},        {kSGTypedFloat4, 16},
                 {kSGTypedInt32, 4},          {kSGTypedRotation, 16},
                 {kSGTypedRigidTransform, 28}, {kSGTypeGraphConnChanged, uint32_t(sizeof(sSGGraphConnChanged) - 4)},
                 {kSGTypeSubordinateListChanged, 8}};
    for (const auto& c : cases) {
        // Set to 0 for each row, so a lookup that writes nothing cannot pass on the size left by
        // the row before. The sizes follow from the parts: a rigid transform is three floats and
        // four floats, 12 + 16 = 28.
        uint32_t size = 0;
        EXPECT_TRUE(KRGetTypedValueDataSize(c.kind, &size)) << std::hex << c.kind;
        EXPECT_EQ(size, c.size) << std::hex << c.kind;
    }
}

TEST_F(TreeNodeTest, CollectorsFindNamedNodesAndNodesByMessage) {
    cKRAutoRef<cICompositionTreeNode> root = NewGroup("Root");
    cKRAutoRef<cITransformNode> hip = NewTransform("Hip", {}), unnamed = NewTransform(nullptr, {});
    cKRAutoRef<cITransformNode> light = NewTransform("Lamp", {}), underLight = NewTransform("Wick", {});
    light->SetMaskBit(kLightRefNodeMaskBit, true);
    light->AddChild(underLight);
    root->AddChild(light);
    root->AddChild(unnamed);
    unnamed->AddChild(hip);
    cKRAutoRef<cSGNamedNodeCollector> named(static_cast<cSGNamedNodeCollector*>(
        static_cast<cISGNodeVisitor*>(cSGNamedNodeCollector::Create())));
    // The tree is Root with an unnamed node over Hip, and Lamp over Wick. The first row counts
    // Hip, Lamp and Wick; the second adds the unnamed node. Pruning at the light bit drops Lamp
    // and Wick and leaves Hip. Root has a name but is a group node, so it is not counted. A prune
    // value of -1 prunes nothing.
    const struct {
        bool all;
        int32_t prune;
        uint32_t count;
    } cases[] = {{false, -1, 3}, {true, -1, 4}, {false, int32_t(kLightRefNodeMaskBit), 1}};
    for (const auto& c : cases) {
        named->SetCollectAll(c.all);
        named->SetPruneBit(c.prune);
        named->Visit(root);
        EXPECT_EQ(named->GetCount(), c.count) << c.all << " " << c.prune;
        named->Clear();
    }
    named->SetPruneBit(-1);
    named->SetCollectAll(true);
    named->Visit(root);
    std::string order;
    for (uint32_t i = 0; i < named->GetCount(); ++i)
        order += std::string(named->GetNode(i)->GetName() ? named->GetNode(i)->GetName() : "-") + " ";
    // The unnamed node was added after Lamp and so stands in front of it. The result is in
    // pre-order: the unnamed node, Hip below it, then Lamp and Wick.
    EXPECT_EQ(order, "- Hip Lamp Wick ");
    named->Clear();
    EXPECT_EQ(named->GetCount(), 0u);
    // A pruned root is still visited.
    named->SetPruneBit(int32_t(kLightRefNodeMaskBit));
    named->Visit(light);
    // Lamp itself has the prune bit, but as the starting node it is counted, and so is Wick below
    // it.
    EXPECT_EQ(named->GetCount(), 2u);

    cKRAutoRef<cSGNodeCollector> byMessage(
        static_cast<cSGNodeCollector*>(static_cast<cISGNodeVisitor*>(cSGNodeCollector::Create())));
    byMessage->SetMessageId(kSGMsgPartitioningUpdateReqStateChanged);
    byMessage->Visit(root);
    EXPECT_EQ(byMessage->GetCount(), 4u);  // the transform nodes, not the group
    byMessage->Clear();
    byMessage->SetMessageId(kSGMsgGraphConnChanged);
    byMessage->Visit(root);
    // Root is included this time: all five nodes take the connection message, whereas only the
    // four transform nodes take the partitioning one.
    EXPECT_EQ(byMessage->GetCount(), 5u);
}

TEST_F(TreeNodeTest, ACollectionLoadsByKeyWithChildrenInReverseRecordOrder) {
    for (const char* version : {"6", "7"}) {
        // After the name and the version comes the user value, 5, and then the children: a group B
        // and a transform A at {1, 2, 3}. Loading adds them in that order, each to the front, so
        // the list becomes A, B.
        const Bytes record = FromHex(Encoder({"cres", "Pair_cres", version, "5", "C:B", "T:A:1,2,3"}));
        ASSERT_FALSE(record.empty());
        cKRAutoRef<cIResourceNode> pair = LoadCollection("Pair_cres", record);
        ASSERT_TRUE(pair) << version;
        EXPECT_EQ(ChildNames(pair), "A B ");
        EXPECT_EQ(pair->GetUserValue(), 5u);
        EXPECT_STREQ(pair->GetSGResource()->GetName(), "Pair_cres");
        cKRRigidTransform local;
        pair->GetFirstChild()->GetLocalRigidTransform(&local);
        EXPECT_EQ(local.translation, (Vector3f{1, 2, 3}));
        // Both versions use the same name. Without this removal the second pass could be handed
        // the collection loaded by the first instead of reading its own record.
        mManager->RemoveResource(CollectionKey("Pair_cres"));
    }
}

TEST_F(TreeNodeTest, ACollectionIsWrittenAsTheEncoderWritesIt) {
    cKRAutoRef<cIResourceNode> node(static_cast<cIResourceNode*>(cResourceNode::Create()));
    node->SetUserValue(5);
    // The new nodes are temporaries whose references end with the statement, so from here on it is
    // the parent that keeps them alive.
    node->AddChild(NewTransform("A", {1, 2, 3}));
    node->AddChild(NewGroup("B"));  // children B, A
    const Bytes written = SaveCollection(node, "Pair_cres");
    // Children are written in list order, B and then A. Since loading puts each child in front, a
    // collection that is saved and loaded again comes back with its children reversed.
    EXPECT_EQ(written, FromHex(Encoder({"cres", "Pair_cres", "7", "5", "C:B", "T:A:1,2,3"})));
    mManager->RemoveResource(CollectionKey("Pair_cres"));
}

TEST_F(TreeNodeTest, InstancesCarryFreshClonesOfTheirCollection) {
    // The collection's children are A, B, C: the record lists them the other way.
    cKRAutoRef<cIResourceNode> source =
        LoadCollection("Coll_cres", FromHex(Encoder({"cres", "Coll_cres", "7", "5", "C:C", "C:B", "C:A"})));
    ASSERT_TRUE(source);
    ASSERT_EQ(ChildNames(source), "A B C ");
    const cKRResKey key = CollectionKey("Coll_cres");
    // The holder contains one instance child that names the collection by the three parts of its
    // key and carries the user value 5. The collection must still be available when this record is
    // loaded.
    const Bytes holderRecord = FromHex(Encoder({"cresinstance", "Holder_cres", std::to_string(key.mGroup),
                                                std::to_string(key.mInstance), std::to_string(key.mHighInstance),
                                                "5"}));
    cKRAutoRef<cIResourceNode> holder = LoadCollection("Holder_cres", holderRecord);
    ASSERT_TRUE(holder);
    cKRAutoRef<cIResourceNode> instance;
    ASSERT_TRUE(holder->GetFirstChild()->QueryInterface(cIResourceNode::kIID, instance.ReceiveVoid()));
    // The source's children A, B, C are cloned in that order and each clone goes to the front, so
    // the instance lists C, B, A. Its first child is therefore the counterpart of the source's
    // third, and the next check makes sure that it is a copy and not the same node.
    EXPECT_EQ(ChildNames(instance), "C B A ");
    EXPECT_NE(instance->GetFirstChild(), source->GetFirstChild()->GetNextSibling()->GetNextSibling());
    EXPECT_EQ(static_cast<cResourceNode*>(instance.Get())->GetSource(), source.Get());
    EXPECT_EQ(instance->GetUserValue(), 5u);

    // A clone of the collection is an instance of it: written as the encoder writes one.
    cKRAutoRef<cIResourceNode> clone;
    ASSERT_TRUE(source->Clone(1, cIResourceNode::kIID, clone.ReceiveVoid(), nullptr));
    EXPECT_EQ(static_cast<cResourceNode*>(clone.Get())->GetSource(), source.Get());
    EXPECT_EQ(ChildNames(clone), "C B A ");
    // The saved bytes are compared with the holder record as a whole, so the child's name has to
    // be the one the encoder gives its instance.
    clone->SetName("Inst");
    cKRAutoRef<cIResourceNode> outer(static_cast<cIResourceNode*>(cResourceNode::Create()));
    outer->AddChild(clone);
    // The holder loaded earlier has this key, so it is removed before another node is saved under
    // the same name.
    mManager->RemoveResource(CollectionKey("Holder_cres"));
    EXPECT_EQ(SaveCollection(outer, "Holder_cres"), holderRecord);

    // A clone of an instance refers to the collection; an empty clone to nothing.
    cKRAutoRef<cIResourceNode> second, empty;
    // Even mode 0, which copies no children, keeps the link to the source, and it points at the
    // collection and not at the instance that was cloned. Mode 2 drops the source, the user value
    // and the children.
    ASSERT_TRUE(instance->Clone(0, cIResourceNode::kIID, second.ReceiveVoid(), nullptr));
    EXPECT_EQ(static_cast<cResourceNode*>(second.Get())->GetSource(), source.Get());
    ASSERT_TRUE(source->Clone(2, cIResourceNode::kIID, empty.ReceiveVoid(), nullptr));
    EXPECT_EQ(static_cast<cResourceNode*>(empty.Get())->GetSource(), nullptr);
    EXPECT_EQ(empty->GetUserValue(), 0u);
    EXPECT_FALSE(empty->HasChildren());
    mManager->RemoveResource(CollectionKey("Holder_cres"));
    mManager->RemoveResource(key);
}

TEST_F(TreeNodeTest, DamagedTreesFailCleanly) {
    // An instance of the collection itself loads without its source (it would keep the
    // collection that holds it alive).
    const struct {
        const char* shape;
        bool loads;
        const char* children;
    } cases[] = {{"self", false, ""},        {"cycle", false, ""},       {"shared", false, ""},
                 {"root", false, ""},        {"null", true, "- "},       {"ownsource", true, "Inst "},
                 {"deepsource", true, "- "}};
    for (const auto& c : cases) {
        const Bytes record = FromHex(Encoder({"crestree", "Bad_cres", c.shape}));
        ASSERT_FALSE(record.empty()) << c.shape;
        cKRAutoRef<cIResourceNode> loaded = LoadCollection("Bad_cres", record);
        EXPECT_EQ(bool(loaded), c.loads) << c.shape;
        // The remaining steps need a tree. For the four shapes that must be refused there is
        // nothing to check after the null result.
        if (!loaded) continue;
        EXPECT_EQ(ChildNames(loaded), c.children);
        sSGSubtreeRange range;
        loaded->GetSubtreeRange(&range, false, nullptr);
        for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
            // The whole subtree is searched, since an instance may sit below the first level.
            // Nodes of other classes give null in the cast and are passed over; a resource node
            // must have no source.
            const auto* node = dynamic_cast<cResourceNode*>(range.begin->Get());
            EXPECT_TRUE(!node || !node->GetSource()) << c.shape;
        }
        mManager->RemoveResource(CollectionKey("Bad_cres"));
    }
}

// Refuses every node: a dump of nothing but its totals.
class RefuseAll final : public cKRUnknownOf<cISGDumpFilter> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    bool Accept(cICompositionTreeNode*) override { return false; }
};

TEST_F(TreeNodeTest, AChainOfAHundredThousandNodesNeedsNoDeepStack) {
    // A method that called itself once per level would need 100000 frames here; at only 100 bytes
    // each that is about 10 MB, more than a usual thread stack. Each step below therefore has to
    // get through the chain without such recursion.
    const Bytes record = FromHex(Encoder({"crestree", "Deep_cres", "chain:100000"}));
    cKRAutoRef<cIResourceNode> loaded = LoadCollection("Deep_cres", record);
    ASSERT_TRUE(loaded);
    // The manager lets go of the resource at the start, so that the last Reset in the test can
    // take the whole chain down.
    mManager->RemoveResource(CollectionKey("Deep_cres"));
    // Walk, visit, update, clone and destroy the chain.
    sSGSubtreeRange range;
    // Post-order is the demanding case: the walk has to go down all the levels before it can give
    // its first node. The count is the 100000 chain nodes and the collection node above them.
    loaded->GetSubtreeRange(&range, true, nullptr);
    uint32_t count = 0;
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) ++count;
    EXPECT_EQ(count, 100001u);
    // Gives up both iterators, so none of them still refers to the tree when it is destroyed.
    range = {};
    cKRAutoRef<cSGNamedNodeCollector> named(static_cast<cSGNamedNodeCollector*>(
        static_cast<cISGNodeVisitor*>(cSGNamedNodeCollector::Create())));
    named->Visit(loaded);
    EXPECT_EQ(named->GetCount(), 0u);
    // The refresh is asked for at the first child, but the check is on the node above it, which
    // must be fresh afterwards as well.
    SGUpdateSpatialData(loaded->GetFirstChild());
    EXPECT_EQ(loaded->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit), 0u);
    // The bone fill and the dump walk it too (the dump prints only its totals here).
    cKRRigidTransform bones[1];
    // One bone slot is enough, as the values are not checked: what counts is that the fill gets
    // through the whole chain and returns.
    FillBoneTransforms(bones, 1, loaded, cKRRigidTransform{});
    cKRAutoRef<cISGCompositionTreeDumper> dumper(
        static_cast<cSGCompositionTreeDumper*>(static_cast<cISGNodeVisitor*>(cSGCompositionTreeDumper::Create())));
    cKRAutoRef<cSGTextStringOStream> text(new cSGTextStringOStream);
    dumper->SetOutputStream(text);
    dumper->SetFilter(new RefuseAll);
    static_cast<cSGCompositionTreeDumper*>(dumper.Get())->Visit(loaded);
    // The filter refuses each node, so the total is 0 although the tree has over 100000 nodes.
    // This keeps the text short while the dumper still has to walk the chain.
    EXPECT_NE(text->GetText().find("[Total num nodes: 0]"), std::string::npos);
    cKRAutoRef<cICompositionTreeNode> clone;
    ASSERT_TRUE(loaded->GetFirstChild()->Clone(1, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr));
    // Two chains are destroyed one after the other, the clone and then the loaded tree. Releasing
    // a node releases its child in turn, which is where recursion would go deepest.
    clone.Reset();
    loaded.Reset();
}

}  // namespace treetest
