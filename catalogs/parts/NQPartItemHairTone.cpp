/*
 * Stores a hair tone in a property set, loads it back and copies it from another item, each time
 * after the base class has handled the shared part.
 */
#include "catalogs/parts/NQPartItemHairTone.h"

#include "catalogs/records/NQCatalogProperties.h"

void cNQPartItemHairTone::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteString(set, "preview", mPreview);
    NQWriteGUID(set, "family", mFamily);
    NQWriteGUID(set, "proxy", mProxy);
}

void cNQPartItemHairTone::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    NQReadString(set, "preview", mPreview);
    NQReadGUID(set, "family", mFamily);
    // Must stand between the two reads: a stored "proxy" then replaces it, and a missing one
    // leaves the family just read.
    mProxy = mFamily;
    NQReadGUID(set, "proxy", mProxy);
}

void cNQPartItemHairTone::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    if (!kind || kind.Get() == this) return;
    SetFamily(*kind->GetFamily());
    SetProxy(*kind->GetProxy());
    SetPreview(kind->GetPreview());
}
