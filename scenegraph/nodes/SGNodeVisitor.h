#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/nodes/ISGNodeVisitor.h"

#include <vector>

// The base visitor: the default forwarding of every operation, and Visit without
// recursion. A Visit made while a walk is running (from a node's Accept or from an
// operation) joins that walk: the nodes it asks for are taken after the current node's
// operation returns, in the order asked (so a tree of any depth is walked on a stack
// of its own, in pre-order).
class cSGNodeVisitor : public cKRUnknownOfMT<cISGNodeVisitor> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    // Accept on the node, then its children first to last.
    bool Visit(cICompositionTreeNode* node) override;
    bool VisitCompositionTreeNode(cICompositionTreeNode*) override { return true; }
    bool VisitTransformNode(cITransformNode* node) override;
    bool VisitBoundedNode(cIBoundedNode* node) override;
    bool VisitRenderableNode(cIRenderableNode* node) override;
    bool VisitShapeRefNode(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitLightRefNode(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitViewerRefNodeBase(cIRenderableNode* node) override { return VisitRenderableNode(node); }
    bool VisitViewerRefNode(cIRenderableNode* node) override { return VisitViewerRefNodeBase(node); }
    bool VisitResourceNode(cIResourceNode* node) override;
    bool VisitPartitionNode(cIBoundedNode* node) override;
    bool VisitSceneNode(cIBoundedNode* node) override { return VisitPartitionNode(node); }
    bool VisitExplicitBoundNode(cIBoundedNode* node) override { return VisitBoundedNode(node); }

protected:
    cSGNodeVisitor() = default;
    virtual ~cSGNodeVisitor() = default;

    // Runs the walk from node: Enter for each node taken, in order.
    void Walk(cICompositionTreeNode* node);
    // What the walk does with a node it takes: here Accept, then every child asked for.
    virtual void Enter(cICompositionTreeNode* node);
    // Asks the walk to take the node next (after those asked before by the same node).
    void Defer(cICompositionTreeNode* node) { mAsked.push_back(node); }

private:
    bool mWalking = false;
    std::vector<cICompositionTreeNode*> mStack;
    std::vector<cICompositionTreeNode*> mAsked;
};
