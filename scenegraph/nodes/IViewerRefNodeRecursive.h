#pragma once
#include "scenegraph/nodes/IViewerRefNode.h"

// A viewer reference that draws one extra view derived from the view that meets it: the
// view reflected in its target's clip plane (target flag 1), narrowed to the target's
// rectangle on the render target (target flag 2), or from its own place.
class cIViewerRefNodeRecursive : public cIViewerRefNode {
public:
    static constexpr uint32_t kIID = 0x0c152b84;
    // Target flags of the extra view.
    static constexpr uint32_t kReflect = 1;
    static constexpr uint32_t kNarrow = 2;

    // Registers a display-list material list of count materials for the extra view.
    virtual void SetMaterialCount(uint32_t count) = 0;
    // Grows the material list to slot + 1 first when needed; a null name empties the slot.
    virtual void SetMaterial(uint32_t slot, const char* name) = 0;
};
