#pragma once
#include "framework/com/KRUnknown.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"

#include <cstdint>
#include <vector>

// A node that instantiates shapes (cIShape, scenegraph/resources/IShape.h).
class cIShapeRefNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = kSGShapeRefNodeIID;

    // The shapes, in order (no references).
    virtual void GetShapes(std::vector<cIKRUnknown*>* out) = 0;
};
