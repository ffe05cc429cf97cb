#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIBoundedNode;
class cICompositionTreeNode;
class cIRenderableNode;
class cIResourceNode;
class cITransformNode;

// A visitor of node trees: each node's Accept calls the operation of its most specific
// class, whose default forwards to the operation of the next class up, so every node
// reaches VisitCompositionTreeNode unless a visitor stops it. A visitor overrides the
// operations of the classes it cares about.
class cISGNodeVisitor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc51851eb;

    // Accept on the node, then Visit of each child, first to last.
    virtual bool Visit(cICompositionTreeNode* node) = 0;
    virtual bool VisitCompositionTreeNode(cICompositionTreeNode* node) = 0;
    virtual bool VisitTransformNode(cITransformNode* node) = 0;
    virtual bool VisitBoundedNode(cIBoundedNode* node) = 0;
    virtual bool VisitRenderableNode(cIRenderableNode* node) = 0;
    virtual bool VisitShapeRefNode(cIRenderableNode* node) = 0;
    virtual bool VisitLightRefNode(cIRenderableNode* node) = 0;
    virtual bool VisitViewerRefNodeBase(cIRenderableNode* node) = 0;
    virtual bool VisitViewerRefNode(cIRenderableNode* node) = 0;
    virtual bool VisitResourceNode(cIResourceNode* node) = 0;
    // A partition node's default goes to VisitTransformNode.
    virtual bool VisitPartitionNode(cIBoundedNode* node) = 0;
    virtual bool VisitSceneNode(cIBoundedNode* node) = 0;
    virtual bool VisitExplicitBoundNode(cIBoundedNode* node) = 0;
};
