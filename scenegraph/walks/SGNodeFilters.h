#pragma once
#include "scenegraph/nodes/SGNodeTypes.h"

#include <cstdint>

// Subtree-walk filters by interface: the skin binding and the level-of-detail code walk
// subtrees visiting only the nodes of one interface. Built on the stack or with new.

// Visits the nodes that answer the interface id; enters the children of every node.
class cSGInterfaceNodeFilter : public cISGNodeFilter {
public:
    explicit cSGInterfaceNodeFilter(uint32_t iid) : mInterfaceId(iid) {}
    virtual ~cSGInterfaceNodeFilter() = default;

    uint32_t Filter(cICompositionTreeNode* node) override;

private:
    uint32_t mInterfaceId;
};

// As cSGInterfaceNodeFilter, but skips a node whose mask bit is set with its subtree.
class cSGMaskedInterfaceNodeFilter : public cISGNodeFilter {
public:
    cSGMaskedInterfaceNodeFilter(uint32_t maskBit, uint32_t iid) : mMaskBit(maskBit), mInterfaceId(iid) {}
    virtual ~cSGMaskedInterfaceNodeFilter() = default;

    uint32_t Filter(cICompositionTreeNode* node) override;

private:
    uint32_t mMaskBit;
    uint32_t mInterfaceId;
};
