#pragma once
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

class cIKRPropertySet;

// Kinds of pattern items (the "type" word stored for each is in NQPatternItem.cpp).
enum eNQPatternKind : uint32_t {
    kNQPatternKindNone = 0,
    kNQPatternKindFloor = 1,
    kNQPatternKindWall = 2,
    kNQPatternKindRoof = 3,
    kNQPatternKindFence = 4,
    kNQPatternKindCanh = 5,
    kNQPatternKindTerrainPaint = 6,
};

// Resource types of the five item classes (floors and walls share one).
inline constexpr uint32_t kNQPatternFloorWallType = 0xcca8e925;
inline constexpr uint32_t kNQPatternRoofType = 0xaca8ea06;
inline constexpr uint32_t kNQPatternFenceType = 0x2cb230b8;
inline constexpr uint32_t kNQPatternCanhType = 0x6d619378;
inline constexpr uint32_t kNQPatternTerrainPaintType = 0x4dcadb7e;

// A build-mode pattern: what every kind has.
class cINQPatternItem : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0xac8ce8f0;

    virtual cKRResKey* GetStringSetKey(cKRResKey* out) = 0;
    virtual uint32_t GetKind() = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetDescription() = 0;
    virtual float GetNicenessMultiplier() = 0;
    virtual float GetCrapScore() = 0;
    virtual uint32_t GetGuid() = 0;
    // The "version" last read; not interpreted.
    virtual uint32_t GetVersion() = 0;
    virtual uint32_t GetDeprecated() = 0;
    virtual uint32_t GetCost() = 0;
    // Sets the item's properties into the set (which is not cleared first).
    virtual bool Write(cIKRPropertySet& set) = 0;
    // Takes the item's fields from the set; absent keys keep or default fields as the
    // item's kind says. Needs no factory, key or catalog.
    virtual bool Read(cIKRPropertySet& set) = 0;
    // Copies every field of the other item, the key included (kind fields when the
    // other answers the same kind interface).
    virtual void CopyFrom(cINQPatternItem* other) = 0;
    virtual void SetStringSetKey(const cKRResKey& key) = 0;
};

// The kind interfaces: a second interface of the same item. QueryInterface, AddRef and
// Release reach the item; GetItem answers its main interface without a reference.
class cINQPatternItemKind : public cIKRUnknown {
public:
    virtual cINQPatternItem* GetItem() = 0;
};

class cINQPatternItemFloorWall : public cINQPatternItemKind {
public:
    static constexpr uint32_t kIID = 0xcca8e918;
    virtual const char* GetMaterial() = 0;
    virtual const char* GetFilename() = 0;
    virtual uint32_t GetShowInCatalog() = 0;
    virtual const char* GetSubsort() = 0;
    virtual const char* GetSurfaceType() = 0;
    virtual uint32_t GetBrightness() = 0;
    virtual float GetRoutingCost() = 0;
};

class cINQPatternItemRoof : public cINQPatternItemKind {
public:
    static constexpr uint32_t kIID = 0xaca8ea02;
    virtual uint32_t GetMayUseBump() = 0;
    virtual const char* GetTextureTop() = 0;
    virtual const char* GetTextureTopBump() = 0;
    virtual const char* GetTextureUnder() = 0;
    virtual const char* GetTextureEdges() = 0;
    virtual const char* GetTextureTrim() = 0;
};

class cINQPatternItemFence : public cINQPatternItemKind {
public:
    static constexpr uint32_t kIID = 0x2cb230aa;
    virtual const char* GetRail() = 0;
    virtual const char* GetDiagRail() = 0;
    virtual const char* GetPost() = 0;
    virtual uint32_t GetShowInCatalog() = 0;
    virtual float GetHeight() = 0;
    virtual uint32_t GetMayWalkOver() = 0;
    virtual uint32_t GetPostTileSpacing() = 0;
};

class cINQPatternItemCanh : public cINQPatternItemKind {
public:
    static constexpr uint32_t kIID = 0x6d619371;
    virtual const char* GetModelName() = 0;
    virtual uint32_t GetAllowedInLot() = 0;
    virtual uint32_t GetRemoveOnLotPlop() = 0;
    virtual uint32_t GetPlacementSurface() = 0;
    virtual uint32_t GetShowInCatalog() = 0;
    virtual uint32_t GetAllowedOnRoad() = 0;
    virtual const char* GetSort() = 0;
    virtual uint32_t GetThumbnailGroupId() = 0;
    virtual uint32_t GetThumbnailInstanceId() = 0;
};

class cINQPatternItemTerrainPaint : public cINQPatternItemKind {
public:
    static constexpr uint32_t kIID = 0x4dcadb79;
    virtual const char* GetTextureName() = 0;
    virtual const char* GetSoundSuffix() = 0;
    virtual uint32_t GetShowInCatalog() = 0;
    virtual uint32_t GetBrushWidth() = 0;
};
