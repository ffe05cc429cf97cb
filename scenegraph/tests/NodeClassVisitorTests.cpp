/*
 * Checks how the visit operations for node classes forward to one another and which interface IDs
 * such a visitor answers. RecordingClassVisitor appends a label to path in each override and then
 * calls the base operation, so path reads from the most specific class to the most general. The
 * forwarding is tried first with direct calls on null nodes, then through Visit on a small real
 * tree, where the class of the node decides which operation is entered. The tree dumper shares the
 * visitor base and is held to the same answers, plus its own interface.
 */
#include "framework/com/KRCOM.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/debug/SGNodeClassVisitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace classvisitortest {

// Records each operation reached, by its class's name, then forwards as the base does;
// the composition-tree operation also records the node's name.
class RecordingClassVisitor final : public cSGNodeClassVisitor<> {
public:
    using tBase = cSGNodeClassVisitor<>;

    // The object starts with a reference count of 0, so the caller puts it in a cKRAutoRef, which
    // takes the first reference; the private constructor keeps other code from making one
    // directly.
    static RecordingClassVisitor* Create() { return new RecordingClassVisitor; }

    bool VisitCompositionTreeNode(cICompositionTreeNode* node) override {
        // Both a null node and an unnamed one give plain "Composition"; the null test has to come
        // first because the table test below passes null nodes.
        path.push_back(node && node->GetName() ? std::string("Composition ") + node->GetName() : "Composition");
        return tBase::VisitCompositionTreeNode(node);
    }
    // Here and in the overrides below, the label goes in before the forward; the other way round,
    // path would list the general classes first.
    bool VisitTransformNode(cITransformNode* node) override {
        path.push_back("Transform");
        return tBase::VisitTransformNode(node);
    }
    bool VisitBoundedNode(cIBoundedNode* node) override {
        path.push_back("Bounded");
        return tBase::VisitBoundedNode(node);
    }
    bool VisitRenderableNode(cIRenderableNode* node) override {
        path.push_back("Renderable");
        return tBase::VisitRenderableNode(node);
    }
    // Shape, light and viewer references all arrive as cIRenderableNode, so only the operation
    // called tells them apart.
    bool VisitShapeRefNode(cIRenderableNode* node) override {
        path.push_back("ShapeRef");
        return tBase::VisitShapeRefNode(node);
    }
    bool VisitLightRefNode(cIRenderableNode* node) override {
        path.push_back("LightRef");
        return tBase::VisitLightRefNode(node);
    }
    bool VisitViewerRefNodeBase(cIRenderableNode* node) override {
        path.push_back("ViewerRefBase");
        return tBase::VisitViewerRefNodeBase(node);
    }
    bool VisitViewerRefNode(cIRenderableNode* node) override {
        path.push_back("ViewerRef");
        return tBase::VisitViewerRefNode(node);
    }
    bool VisitResourceNode(cIResourceNode* node) override {
        path.push_back("Resource");
        return tBase::VisitResourceNode(node);
    }
    bool VisitPartitionNode(cIBoundedNode* node) override {
        path.push_back("Partition");
        return tBase::VisitPartitionNode(node);
    }
    bool VisitSceneNode(cIBoundedNode* node) override {
        path.push_back("Scene");
        return tBase::VisitSceneNode(node);
    }
    bool VisitExplicitBoundNode(cIBoundedNode* node) override {
        path.push_back("ExplicitBound");
        return tBase::VisitExplicitBoundNode(node);
    }

    // Grows with each call and is not cleared, so each comparison needs a fresh visitor.
    std::vector<std::string> path;

private:
    RecordingClassVisitor() = default;
};

// The dumper is one of them, with its four operations after the visitor's.
static_assert(std::is_base_of_v<cSGNodeClassVisitor<cISGCompositionTreeDumper>, cSGCompositionTreeDumper>);
// Lets a dumper be passed wherever a cISGNodeClassVisitor is expected; breaking the inheritance
// stops the build.
static_assert(std::is_base_of_v<cISGNodeClassVisitor, cISGCompositionTreeDumper>);

class NodeClassVisitorTest : public nodetest::NodeFixture {
protected:
    // EXPECT is used because ASSERT cannot return from a function that has a result. On failure
    // the holder comes back null, so callers check it before use.
    cKRAutoRef<cICompositionTreeNode> Node(uint32_t classId, const char* name) {
        cKRAutoRef<cICompositionTreeNode> node;
        EXPECT_TRUE(KRCreateInstance(classId, node.Receive()));
        if (node) node->SetName(name);
        return node;
    }
};

TEST(NodeClassVisitor, EachOperationForwardsToTheNextMoreGeneralClass) {
    using tPath = std::vector<std::string>;
    using tCall = std::function<void(cISGNodeClassVisitor*)>;
    // Each row names one operation, calls it on a null node and gives the labels expected.
    // ViewerRefNode has the longest route, six labels, because it passes through ViewerRefNodeBase
    // before Renderable.
    struct sCase {
        const char* operation;
        tCall call;
        tPath path;
    } const cases[] = {
        {"CompositionTreeNode", [](cISGNodeClassVisitor* v) { v->VisitCompositionTreeNode(nullptr); }, {"Composition"}},
        {"TransformNode", [](cISGNodeClassVisitor* v) { v->VisitTransformNode(nullptr); }, {"Transform", "Composition"}},
        {"BoundedNode", [](cISGNodeClassVisitor* v) { v->VisitBoundedNode(nullptr); },
         {"Bounded", "Transform", "Composition"}},
        {"RenderableNode", [](cISGNodeClassVisitor* v) { v->VisitRenderableNode(nullptr); },
         {"Renderable", "Bounded", "Transform", "Composition"}},
        {"ShapeRefNode", [](cISGNodeClassVisitor* v) { v->VisitShapeRefNode(nullptr); },
         {"ShapeRef", "Renderable", "Bounded", "Transform", "Composition"}},
        {"LightRefNode", [](cISGNodeClassVisitor* v) { v->VisitLightRefNode(nullptr); },
         {"LightRef", "Renderable", "Bounded", "Transform", "Composition"}},
        {"ViewerRefNodeBase", [](cISGNodeClassVisitor* v) { v->VisitViewerRefNodeBase(nullptr); },
         {"ViewerRefBase", "Renderable", "Bounded", "Transform", "Composition"}},
        {"ViewerRefNode", [](cISGNodeClassVisitor* v) { v->VisitViewerRefNode(nullptr); },
         {"ViewerRef", "ViewerRefBase", "Renderable", "Bounded", "Transform", "Composition"}},
        {"ResourceNode", [](cISGNodeClassVisitor* v) { v->VisitResourceNode(nullptr); }, {"Resource", "Composition"}},
        // A partition goes to the transform operation, not the bounded one.
        {"PartitionNode", [](cISGNodeClassVisitor* v) { v->VisitPartitionNode(nullptr); },
         {"Partition", "Transform", "Composition"}},
        {"SceneNode", [](cISGNodeClassVisitor* v) { v->VisitSceneNode(nullptr); },
         {"Scene", "Partition", "Transform", "Composition"}},
        {"ExplicitBoundNode", [](cISGNodeClassVisitor* v) { v->VisitExplicitBoundNode(nullptr); },
         {"ExplicitBound", "Bounded", "Transform", "Composition"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.operation);
        cKRAutoRef<RecordingClassVisitor> visitor(RecordingClassVisitor::Create());
        c.call(visitor.Get());
        EXPECT_EQ(visitor->path, c.path);
    }
}

TEST(NodeClassVisitor, AnswersTheNodeClassVisitorIdInsteadOfTheVisitors) {
    cKRAutoRef<RecordingClassVisitor> visitor(RecordingClassVisitor::Create());
    EXPECT_EQ(visitor->GetRefCount(), 1u);  // the holder's only: counted from 0
    for (uint32_t iid : {cIKRUnknown::kIID, cISGNodeClassVisitor::kIID}) {
        void* out = nullptr;
        EXPECT_TRUE(visitor->QueryInterface(iid, &out)) << std::hex << iid;
        // Both IDs must give the address of the cISGNodeClassVisitor base, because the void
        // pointer is cast straight back to that type for Release.
        EXPECT_EQ(out, static_cast<cISGNodeClassVisitor*>(visitor.Get()));
        // A successful query added a reference; without this Release the final count would be 3,
        // not 1.
        if (out) static_cast<cISGNodeClassVisitor*>(out)->Release();
    }
    void* out = nullptr;
    EXPECT_FALSE(visitor->QueryInterface(cISGNodeVisitor::kIID, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(visitor->GetRefCount(), 1u);
}

TEST_F(NodeClassVisitorTest, VisitAcceptsTheNodeThenVisitsEachChildFirstToLast) {
    // root: [a: [a1], scene]; AddChild puts each child first.
    cKRAutoRef<cICompositionTreeNode> root = Node(cCompositionTreeNode::kCLSID, "root");
    cKRAutoRef<cICompositionTreeNode> a = Node(cTransformNode::kCLSID, "a");
    cKRAutoRef<cICompositionTreeNode> a1 = Node(cCompositionTreeNode::kCLSID, "a1");
    cKRAutoRef<cICompositionTreeNode> scene = Node(cSceneNode::kCLSID, "scene");
    ASSERT_TRUE(root && a && a1 && scene);
    root->AddChild(scene);
    root->AddChild(a);
    a->AddChild(a1);
    cKRAutoRef<RecordingClassVisitor> visitor(RecordingClassVisitor::Create());
    EXPECT_TRUE(visitor->Visit(root));
    // The order is depth first: root gives one label, a gives two, a1 one, and only then scene its
    // four. Only the composition operation records the name, so it closes each node's run of
    // labels.
    EXPECT_EQ(visitor->path, (std::vector<std::string>{"Composition root", "Transform", "Composition a",
                                                       "Composition a1", "Scene", "Partition", "Transform",
                                                       "Composition scene"}));
}

TEST_F(NodeClassVisitorTest, TheTreeDumperAnswersTheNodeClassVisitorAndItsOwnInterface) {
    cKRAutoRef<cISGCompositionTreeDumper> dumper;
    ASSERT_TRUE(KRCreateInstance(cSGCompositionTreeDumper::kCLSID, dumper.Receive()));
    for (uint32_t iid : {cIKRUnknown::kIID, cISGNodeClassVisitor::kIID, cISGCompositionTreeDumper::kIID}) {
        // Declared inside the loop so that the reference from each query is released before the
        // next.
        cKRAutoRef<cIKRUnknown> answer;
        EXPECT_TRUE(dumper->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
    }
    cKRAutoRef<cIKRUnknown> plain;
    EXPECT_FALSE(dumper->QueryInterface(cISGNodeVisitor::kIID, plain.ReceiveVoid()));
}

}  // namespace classvisitortest
