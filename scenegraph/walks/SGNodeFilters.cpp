/*
 * Tells a subtree walk whether to visit a node, only enter it or skip it.
 */
#include "scenegraph/walks/SGNodeFilters.h"

#include "scenegraph/nodes/ICompositionTreeNode.h"

uint32_t cSGInterfaceNodeFilter::Filter(cICompositionTreeNode* node) {
    return node->IsSupportedInterface(mInterfaceId) ? kVisit : kEnterOnly;
}

uint32_t cSGMaskedInterfaceNodeFilter::Filter(cICompositionTreeNode* node) {
    // Tested first, so a masked node is skipped even when it has the interface.
    if (node->TestMaskBit(mMaskBit)) return kSkip;
    return node->IsSupportedInterface(mInterfaceId) ? kVisit : kEnterOnly;
}
