#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/ISGNodeVisitor.h"

#include <type_traits>
#include <vector>

// The default forwarding of every visitor operation, and Visit without recursion, over the
// visitor interface or an interface derived from it (whose further operations the derived
// class gives). A Visit made while a walk is running (from a node's Accept or from an
// operation) joins that walk: the nodes it asks for are taken after the current node's
// operation returns, in the order asked (so a tree of any depth is walked on a stack
// of its own, in pre-order).
template <class tVisitor>
class cSGNodeVisitorOf : public cKRUnknownOfMT<tVisitor> {
    static_assert(std::is_base_of_v<cISGNodeVisitor, tVisitor>, "visits through the node visitor interface");

public:
    // Accept on the node, then its children first to last.
    bool Visit(cICompositionTreeNode* node) override {
        if (!node) return false;
        if (mWalking)
            Defer(node);
        else
            Walk(node);
        return true;
    }
    bool VisitCompositionTreeNode(cICompositionTreeNode*) override { return true; }
    bool VisitTransformNode(cITransformNode* node) override { return VisitCompositionTreeNode(node); }
    bool VisitBoundedNode(cIBoundedNode* node) override { return VisitTransformNode(node); }
    bool VisitRenderableNode(cIRenderableNode* node) override { return VisitBoundedNode(node); }
    bool VisitShapeRefNode(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitLightRefNode(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitViewerRefNodeBase(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitViewerRefNode(cIRenderableNode* node) override { return VisitViewerRefNodeBase(node); }
    bool VisitResourceNode(cIResourceNode* node) override { return VisitCompositionTreeNode(node); }
    bool VisitPartitionNode(cIBoundedNode* node) override { return VisitTransformNode(node); }
    bool VisitSceneNode(cIBoundedNode* node) override { return VisitPartitionNode(node); }
    bool VisitExplicitBoundNode(cIBoundedNode* node) override { return VisitBoundedNode(node); }

protected:
    cSGNodeVisitorOf() = default;
    virtual ~cSGNodeVisitorOf() = default;

    // Runs the walk from node: Enter for each node taken, in order.
    void Walk(cICompositionTreeNode* node) {
        mWalking = true;
        mStack.assign(1, node);
        while (!mStack.empty()) {
            cICompositionTreeNode* next = mStack.back();
            mStack.pop_back();
            mAsked.clear();
            Enter(next);
            mStack.insert(mStack.end(), mAsked.rbegin(), mAsked.rend());
        }
        mAsked.clear();
        mWalking = false;
    }
    // What the walk does with a node it takes: here Accept, then every child asked for.
    virtual void Enter(cICompositionTreeNode* node) {
        node->Accept(this);
        for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            Defer(child);
    }
    // Asks the walk to take the node next (after those asked before by the same node).
    void Defer(cICompositionTreeNode* node) { mAsked.push_back(node); }

private:
    bool mWalking = false;
    std::vector<cICompositionTreeNode*> mStack;
    std::vector<cICompositionTreeNode*> mAsked;
};

// The base visitor: answers 1 and the node visitor interface.
class cSGNodeVisitor : public cSGNodeVisitorOf<cISGNodeVisitor> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

protected:
    cSGNodeVisitor() = default;
    ~cSGNodeVisitor() override = default;
};
