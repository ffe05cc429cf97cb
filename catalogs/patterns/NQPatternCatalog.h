#pragma once
#include "catalogs/patterns/INQPatternCatalog.h"
#include "catalogs/records/NQCatalogService.h"
#include "framework/com/KRAutoRef.h"

#include <map>

class cIKRDBSegment;

// The pattern catalog service: registers the pattern item factory when it starts and
// indexes the pattern items of every segment lazily, by kind and instance id (a later
// item with the same instance id replaces an earlier one, whatever its group).
class cNQPatternCatalog final : public cKRSystemService, public cINQPatternCatalog {
public:
    static constexpr uint32_t kCLSID = 0x4c8cc5b8;
    static constexpr uint32_t kServiceID = 0x8c8cc5ed;
    // Group of new items that have none.
    static constexpr uint32_t kDefaultGroup = 0x4c8cc5c0;

    cNQPatternCatalog();
    // Class factory: a new catalog with count 0.
    static cIKRUnknown* Create();

    // Answers cINQPatternCatalog besides the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Registers the factory for the five types (stopping at the first refusal); false
    // without a resource manager or when a registration fails.
    bool Init() override;
    bool Shutdown() override;

    bool SaveItem(cINQPatternItem* item, cIKRDBSegment* segment) override;
    bool DeleteItemPackage(cIKRPersistResource* item) override;
    uint32_t Parse() override;
    void Clear() override;
    void GetFloorWallItems(std::vector<cINQPatternItemFloorWall*>& out, uint32_t which) override;
    void GetRoofItems(std::vector<cINQPatternItemRoof*>& out) override;
    void GetFenceItems(std::vector<cINQPatternItemFence*>& out) override;
    void GetCanhItems(std::vector<cINQPatternItemCanh*>& out) override;
    void GetTerrainPaintItems(std::vector<cINQPatternItemTerrainPaint*>& out) override;

    // Tests replace the id generator (which waits for the next second) and the
    // writability probe (root may write anything).
    void SetIdSource(tNQCatalogIdSource source) { mIds = std::move(source); }
    void SetWritableCheck(tNQWritableCheck check) { mWritable = std::move(check); }

private:
    ~cNQPatternCatalog() override;

    template <class Kind>
    using tKindMap = std::map<uint32_t, cKRAutoRef<Kind>>;

    // Takes one loaded item into the map of its kind; false for kinds above 6.
    bool Take(cINQPatternItem* item);
    // Appends the map's entries in ascending instance id, parsing first when needed.
    template <class Kind>
    void List(const tKindMap<Kind>& map, std::vector<Kind*>& out);

    uint32_t mItemCount = 0;
    bool mParsed = false;
    cKRAutoRef<cIKRDBSegment> mDefaultSegment;
    tKindMap<cINQPatternItemFloorWall> mFloors;
    tKindMap<cINQPatternItemFloorWall> mWalls;
    tKindMap<cINQPatternItemRoof> mRoofs;
    tKindMap<cINQPatternItemFence> mFences;
    tKindMap<cINQPatternItemCanh> mCanhs;
    tKindMap<cINQPatternItemTerrainPaint> mTerrainPaints;
    tNQCatalogIdSource mIds = NQNewComponentId;
    tNQWritableCheck mWritable;
};
