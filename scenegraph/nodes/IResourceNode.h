#pragma once
#include "scenegraph/nodes/ICompositionTreeNode.h"

class cISGResource;

// The root of a resource collection ("_cres"), or an instance of one inside another tree.
class cIResourceNode : public cICompositionTreeNode {
public:
    static constexpr uint32_t kIID = 0xe519c92c;

    // The node's resource interface, no reference (two entries, one behaviour).
    virtual cISGResource* GetSGResource() = 0;
    virtual cISGResource* GetSGResourceInterface() = 0;
    virtual void SetUserValue(uint32_t value) = 0;
    virtual uint32_t GetUserValue() = 0;
};
