#pragma once
#include "scenegraph/nodes/IBoundedNode.h"

class cIKRShapeVolume;

// A bounded node whose bounds are a shape volume set from outside, in node space.
class cIExplicitBoundNode : public cIBoundedNode {
public:
    static constexpr uint32_t kIID = 0x7d3a2385;

    // The node keeps its own clone of the volume; null clears the bounds.
    virtual void SetBoundingVolume(cIKRShapeVolume* volume) = 0;
    // The node's volume, no reference; null when it has none.
    virtual cIKRShapeVolume* GetBoundingVolume() = 0;
};
