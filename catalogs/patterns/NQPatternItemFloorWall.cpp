/*
 * Stores, loads and copies the surface fields that floors and walls have in common. Nothing here
 * depends on which of the two an item is: the base class writes and reads the kind as the "type"
 * word, and the catalog sorts by it.
 */
#include "catalogs/patterns/NQPatternItemFloorWall.h"

#include "catalogs/records/NQCatalogProperties.h"

bool cNQPatternItemFloorWall::Write(cIKRPropertySet& set) {
    cNQPatternItem::Write(set);
    NQWriteString(set, "material", mMaterial);
    NQWriteString(set, "subsort", mSubsort);
    NQWriteString(set, "surfacetype", mSurfaceType);
    NQWriteFloat32(set, "routingcost", mRoutingCost);
    NQWriteUint32(set, "brightness", mBrightness);
    NQWriteUint32(set, "showincatalog", mShowInCatalog);
    NQWriteString(set, "filename", mFilename);
    return true;
}

bool cNQPatternItemFloorWall::Read(cIKRPropertySet& set) {
    cNQPatternItem::Read(set);
    NQReadString(set, "subsort", mSubsort);
    NQReadString(set, "surfacetype", mSurfaceType);
    NQReadUint32(set, "brightness", mBrightness);
    NQReadFloat32(set, "routingcost", mRoutingCost);
    NQReadUint32(set, "showincatalog", mShowInCatalog);
    NQReadString(set, "material", mMaterial);
    // Emptied first, so that a file name from an earlier read does not remain when the set has
    // none.
    mFilename.clear();
    NQReadString(set, "filename", mFilename);
    return true;
}

void cNQPatternItemFloorWall::CopyFrom(cINQPatternItem* other) {
    // This also copies the kind, so a floor item that copies a wall becomes a wall.
    cNQPatternItem::CopyFrom(other);
    auto kind = KindOf(other);
    if (!kind || kind.Get() == this) return;
    SetMaterial(kind->GetMaterial());
    SetFilename(kind->GetFilename());
    SetShowInCatalog(kind->GetShowInCatalog());
    SetSubsort(kind->GetSubsort());
    SetSurfaceType(kind->GetSurfaceType());
    SetBrightness(kind->GetBrightness());
    SetRoutingCost(kind->GetRoutingCost());
}
