/*
 * Gathers nodes into a vector of counted references while a visitor walks a tree. Both collectors
 * override Enter to call Accept alone, so the child loops here decide what is walked next. A Visit
 * made during the walk only queues the child, which gives pre-order without recursion. A new walk
 * appends, so Clear belongs between runs.
 */
#include "scenegraph/nodes/SGNodeCollector.h"

#include "framework/com/KREventTypeTable.h"
#include "scenegraph/nodes/ITransformNode.h"

namespace {

// Whether the walk enters the child: no prune bit, or the child lacks it.
bool Enters(int32_t pruneBit, cICompositionTreeNode* child) {
    // The sign is tested first, since -1 cast to uint32_t would be bit number 0xFFFFFFFF.
    return pruneBit < 0 || child->TestMaskBit(uint32_t(pruneBit)) == 0;
}

template <class tCollector>
bool AnswerCollector(tCollector* collector, uint32_t ownIID, uint32_t iid, void** out) {
    if (!out || iid != ownIID) return false;
    *out = static_cast<cISGNodeVisitor*>(collector);
    collector->AddRef();
    return true;
}

}  // namespace

bool cSGNodeCollector::QueryInterface(uint32_t iid, void** out) {
    return AnswerCollector(this, kIID, iid, out) || cSGNodeVisitor::QueryInterface(iid, out);
}

bool cSGNodeCollector::VisitCompositionTreeNode(cICompositionTreeNode* node) {
    sKREventType description;
    const sKREventType* found = node->FindAttributeInfo(&description, mMessageId);
    // A known id with parameterCount 0 is passed over, yet the children are still entered.
    if (found && found->parameterCount > 0) mNodes.emplace_back(node);
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (Enters(mPruneBit, child)) Visit(child);
    return true;
}

bool cSGNamedNodeCollector::QueryInterface(uint32_t iid, void** out) {
    return AnswerCollector(this, kIID, iid, out) || cSGNodeVisitor::QueryInterface(iid, out);
}

bool cSGNamedNodeCollector::VisitTransformNode(cITransformNode* node) {
    if (mCollectAll || node->GetName()) mNodes.emplace_back(node);
    return VisitCompositionTreeNode(node);
}

bool cSGNamedNodeCollector::VisitCompositionTreeNode(cICompositionTreeNode* node) {
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (Enters(mPruneBit, child)) Visit(child);
    return true;
}
