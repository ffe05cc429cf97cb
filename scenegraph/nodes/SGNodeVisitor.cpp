#include "scenegraph/nodes/SGNodeVisitor.h"

#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/IResourceNode.h"

bool cSGNodeVisitor::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != cISGNodeVisitor::kIID)) return false;
    *out = static_cast<cISGNodeVisitor*>(this);
    AddRef();
    return true;
}

bool cSGNodeVisitor::Visit(cICompositionTreeNode* node) {
    if (!node) return false;
    if (mWalking)
        Defer(node);
    else
        Walk(node);
    return true;
}

void cSGNodeVisitor::Walk(cICompositionTreeNode* node) {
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

void cSGNodeVisitor::Enter(cICompositionTreeNode* node) {
    node->Accept(this);
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) Defer(child);
}

bool cSGNodeVisitor::VisitTransformNode(cITransformNode* node) { return VisitCompositionTreeNode(node); }
bool cSGNodeVisitor::VisitBoundedNode(cIBoundedNode* node) { return VisitTransformNode(node); }
bool cSGNodeVisitor::VisitRenderableNode(cIRenderableNode* node) { return VisitBoundedNode(node); }
bool cSGNodeVisitor::VisitResourceNode(cIResourceNode* node) { return VisitCompositionTreeNode(node); }
bool cSGNodeVisitor::VisitPartitionNode(cIBoundedNode* node) { return VisitTransformNode(node); }
