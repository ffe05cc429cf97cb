#pragma once
#include "framework/com/KRUnknown.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"

#include <cstdint>
#include <vector>

// What the level-of-detail refresh asks of the scene graph's shapes and the nodes that
// instantiate them; the shape classes answer these ids.

// A shape: with more than one level-of-detail entry it selects again the entry for the
// preferred level.
class cIShapeLevelOfDetail : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3c6eb1f0;

    virtual void RefreshLevelOfDetail() = 0;
};

// A node that instantiates shapes.
class cIShapeRefNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = kSGShapeRefNodeIID;

    // The shapes, in order (no references).
    virtual void GetShapes(std::vector<cIKRUnknown*>* out) = 0;
};
