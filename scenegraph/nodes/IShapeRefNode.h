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
    // Appends a shape (a reference held); a shape may be shown more than once.
    virtual void AddShape(cIKRUnknown* shape) = 0;
    // Takes the first entry of the shape off; false when the node does not show it.
    virtual bool RemoveShape(cIKRUnknown* shape) = 0;
    virtual bool HasShape(cIKRUnknown* shape) = 0;
    virtual uint32_t GetShapeCount() = 0;
    // Whether some shape has at least one level of geometry.
    virtual bool HasGeometry() = 0;
    // The flags word handed to drawing (bones moved, weights set, infinite bounds).
    virtual uint16_t GetFlags() = 0;
};
