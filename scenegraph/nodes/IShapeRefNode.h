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

// What the skin binding asks of a shape, answered under the same id. A shape is also an
// object-graph node (cIObjectGraphNode), which copies it.
class cIShape : public cIShapeLevelOfDetail {
public:
    // The shape reference nodes showing the shape.
    virtual uint32_t GetUserCount() = 0;
    // Binds the named material (none for null or "") to the part of that name.
    virtual void SetMaterialBinding(const char* material, const char* part) = 0;
    // SetMaterialBinding for every part name of every level's geometry.
    virtual void SetMaterialForAllParts(const char* material) = 0;
};

// A node that instantiates shapes.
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
};
