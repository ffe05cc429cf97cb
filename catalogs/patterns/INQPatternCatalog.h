#pragma once
#include "catalogs/patterns/INQPatternItem.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;

// The build-mode pattern catalog: every pattern item the resource manager knows, by kind
// and instance id, parsed on first use. The item lists hold the catalog's pointers
// without references; they stay valid while the catalog holds the items (until Clear).
class cINQPatternCatalog : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c8cc5ab;

    // Completes the item's key, caches it and saves it into the segment (or the one that
    // holds its key), then flushes that segment.
    virtual bool SaveItem(cINQPatternItem* item, cIKRDBSegment* segment) = 0;
    // Deletes the whole package file that holds the item's record.
    virtual bool DeleteItemPackage(cIKRPersistResource* item) = 0;
    // Indexes every pattern item anew; the number of items taken.
    virtual uint32_t Parse() = 0;
    // Drops every item; the next query parses again.
    virtual void Clear() = 0;
    // which: 0 floors, 1 walls; any other value lists nothing.
    virtual void GetFloorWallItems(std::vector<cINQPatternItemFloorWall*>& out, uint32_t which) = 0;
    virtual void GetRoofItems(std::vector<cINQPatternItemRoof*>& out) = 0;
    virtual void GetFenceItems(std::vector<cINQPatternItemFence*>& out) = 0;
    virtual void GetCanhItems(std::vector<cINQPatternItemCanh*>& out) = 0;
    virtual void GetTerrainPaintItems(std::vector<cINQPatternItemTerrainPaint*>& out) = 0;
};
