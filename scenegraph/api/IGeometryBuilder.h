#pragma once
#include "framework/com/KRConnectable.h"

#include <cstdint>

class cIGeometryDataContainer;

// "BuildGeometry": a builder's data changed; its owner node runs its chain again.
inline constexpr uint32_t kGeometryMsgBuildGeometry = 0xbbb112f6;

// A step of a geometry node's builder chain: fills or rewrites the node's container. The
// node sets itself as owner (no reference) and hears the builder's broadcasts first.
class cIGeometryBuilder : public cIKRConnectable {
public:
    static constexpr uint32_t kIID = 0xbbb79c90;

    virtual void SetOwner(cIKRConnectable* owner) = 0;
    virtual void BuildGeometry(cIGeometryDataContainer* container) = 0;
    // The builder's name, e.g. "CompactorBuilder".
    virtual const char* GetName() = 0;
};
