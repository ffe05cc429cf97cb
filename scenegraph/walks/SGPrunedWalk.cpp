/*
 * Runs a pre-order search by pairing a subtree range with a filter that decides which nodes the
 * iterators enter. The filter lives on the stack, so it must outlast the range that uses it.
 */
#include "scenegraph/walks/SGPrunedWalk.h"

#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGTreeIterator.h"

namespace {

class cPruneFilter final : public cISGNodeFilter {
public:
    cPruneFilter(cICompositionTreeNode* root, int32_t pruneBit) : mRoot(root), mPruneBit(pruneBit) {}

    uint32_t Filter(cICompositionTreeNode* node) override {
        // The root passes even with the prune bit set; otherwise a search started at such a node
        // would find nothing.
        if (node == mRoot || mPruneBit < 0) return kVisit;
        return node->TestMaskBit(uint32_t(mPruneBit)) ? kSkip : kVisit;
    }

private:
    cICompositionTreeNode* mRoot;
    int32_t mPruneBit;
};

}  // namespace

cICompositionTreeNode* SGFindInPrunedSubtree(cICompositionTreeNode* root, int32_t pruneBit,
                                             const std::function<bool(cICompositionTreeNode*)>& match) {
    if (!root) return nullptr;
    cPruneFilter filter(root, pruneBit);
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, &filter);
    // Both ends are needed, since the loop compares them before each step.
    if (!range.begin || !range.end) return nullptr;
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        cICompositionTreeNode* node = range.begin->Get();
        if (match(node)) return node;
    }
    return nullptr;
}
