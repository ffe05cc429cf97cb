/*
 * Stores, loads and copies a skin tone's preview and family around the base class's shared part;
 * it refers to no resource keys of its own.
 */
#include "catalogs/parts/NQPartItemSkinTone.h"

#include "catalogs/records/NQCatalogProperties.h"

void cNQPartItemSkinTone::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteString(set, "preview", mPreview);
    NQWriteGUID(set, "family", mFamily);
}

void cNQPartItemSkinTone::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    NQReadString(set, "preview", mPreview);
    NQReadGUID(set, "family", mFamily);
}

void cNQPartItemSkinTone::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    // The base part is already copied here; an item without the skin tone interface adds nothing
    // more.
    if (!kind || kind.Get() == this) return;
    SetFamily(*kind->GetFamily());
    SetPreview(kind->GetPreview());
}
