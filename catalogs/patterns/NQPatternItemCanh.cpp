/*
 * Stores, loads and copies the fields that canh items add to the common pattern fields. Each
 * method runs its cNQPatternItem counterpart first, so one property set holds both groups of
 * values. Property names in Write and Read have to stay paired, or a saved value is not found
 * again.
 */
#include "catalogs/patterns/NQPatternItemCanh.h"

#include "catalogs/records/NQCatalogProperties.h"

bool cNQPatternItemCanh::Write(cIKRPropertySet& set) {
    cNQPatternItem::Write(set);
    NQWriteString(set, "modelname", mModelName);
    NQWriteUint32(set, "placementsurface", mPlacementSurface);
    NQWriteUint32(set, "showincatalog", mShowInCatalog);
    NQWriteUint32(set, "allowedinlot", mAllowedInLot);
    NQWriteUint32(set, "removeonlotplop", mRemoveOnLotPlop);
    NQWriteUint32(set, "allowedonroad", mAllowedOnRoad);
    NQWriteString(set, "sort", mSort);
    NQWriteUint32(set, "thumbnailgroupid", mThumbnailGroupId);
    NQWriteUint32(set, "thumbnailinstanceid", mThumbnailInstanceId);
    return true;
}

bool cNQPatternItemCanh::Read(cIKRPropertySet& set) {
    cNQPatternItem::Read(set);
    NQReadString(set, "modelname", mModelName);
    NQReadString(set, "sort", mSort);
    NQReadUint32(set, "placementSurface", mPlacementSurface);
    NQReadUint32(set, "showincatalog", mShowInCatalog);
    NQReadUint32(set, "allowedinlot", mAllowedInLot);
    NQReadUint32(set, "removeonlotplop", mRemoveOnLotPlop);
    NQReadUint32(set, "thumbnailinstanceid", mThumbnailInstanceId);
    NQReadUint32(set, "thumbnailgroupid", mThumbnailGroupId);
    // Reset first, so an item that held 1 does not keep it when the new set lacks the key. The
    // fields above have no such reset: a new item read without "showincatalog" stays at 1.
    mAllowedOnRoad = 0;
    NQReadUint32(set, "allowedonroad", mAllowedOnRoad);
    return true;
}

void cNQPatternItemCanh::CopyFrom(cINQPatternItem* other) {
    cNQPatternItem::CopyFrom(other);
    auto kind = KindOf(other);
    // An item of another class has no canh interface and ends here, after its common fields were
    // copied. The reference taken by KindOf is released on return.
    if (!kind || kind.Get() == this) return;
    SetModelName(kind->GetModelName());
    SetAllowedInLot(kind->GetAllowedInLot());
    SetRemoveOnLotPlop(kind->GetRemoveOnLotPlop());
    SetPlacementSurface(kind->GetPlacementSurface());
    SetShowInCatalog(kind->GetShowInCatalog());
    SetAllowedOnRoad(kind->GetAllowedOnRoad());
    SetSort(kind->GetSort());
    SetThumbnailGroupId(kind->GetThumbnailGroupId());
    SetThumbnailInstanceId(kind->GetThumbnailInstanceId());
}
