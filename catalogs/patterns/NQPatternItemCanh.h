#pragma once
#include "catalogs/patterns/NQPatternItem.h"

// "canh" items: a model with a sort word, placement switches and thumbnail ids.
class cNQPatternItemCanh final : public cNQPatternItemOfKind<cINQPatternItemCanh> {
public:
    cNQPatternItemCanh() : cNQPatternItemOfKind(kNQPatternKindCanh) {}

    const char* GetModelName() override { return mModelName.c_str(); }
    uint32_t GetAllowedInLot() override { return mAllowedInLot; }
    uint32_t GetRemoveOnLotPlop() override { return mRemoveOnLotPlop; }
    uint32_t GetPlacementSurface() override { return mPlacementSurface; }
    uint32_t GetShowInCatalog() override { return mShowInCatalog; }
    uint32_t GetAllowedOnRoad() override { return mAllowedOnRoad; }
    const char* GetSort() override { return mSort.c_str(); }
    uint32_t GetThumbnailGroupId() override { return mThumbnailGroupId; }
    uint32_t GetThumbnailInstanceId() override { return mThumbnailInstanceId; }

    bool Write(cIKRPropertySet& set) override;
    // Without "allowedonroad" it becomes 0; other absent keys keep their field. The
    // placement surface is asked for as "placementSurface": keys match without case, so
    // it finds the "placementsurface" the writer stores.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;

    void SetModelName(const char* text) { mModelName = text ? text : ""; }
    void SetSort(const char* text) { mSort = text ? text : ""; }
    void SetPlacementSurface(uint32_t value) { mPlacementSurface = value; }
    void SetAllowedInLot(uint32_t value) { mAllowedInLot = value; }
    void SetAllowedOnRoad(uint32_t value) { mAllowedOnRoad = value; }
    void SetRemoveOnLotPlop(uint32_t value) { mRemoveOnLotPlop = value; }
    void SetShowInCatalog(uint32_t value) { mShowInCatalog = value; }
    void SetThumbnailGroupId(uint32_t value) { mThumbnailGroupId = value; }
    void SetThumbnailInstanceId(uint32_t value) { mThumbnailInstanceId = value; }

private:
    ~cNQPatternItemCanh() override = default;
    std::string mModelName;
    std::string mSort;
    uint32_t mPlacementSurface = 0;
    uint32_t mAllowedInLot = 0;
    uint32_t mAllowedOnRoad = 0;
    uint32_t mRemoveOnLotPlop = 0;
    uint32_t mShowInCatalog = 1;
    uint32_t mThumbnailGroupId = 0;
    uint32_t mThumbnailInstanceId = 0;
};
