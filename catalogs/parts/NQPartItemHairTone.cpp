#include "catalogs/parts/NQPartItemHairTone.h"

#include "catalogs/records/NQCatalogProperties.h"

void cNQPartItemHairTone::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteString(set, "preview", mPreview);
    WriteGUID(set, "family", mFamily);
    WriteGUID(set, "proxy", mProxy);
}

void cNQPartItemHairTone::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    NQReadString(set, "preview", mPreview);
    ReadGUID(set, "family", mFamily);
    mProxy = mFamily;
    ReadGUID(set, "proxy", mProxy);
}

void cNQPartItemHairTone::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    if (!kind || kind.Get() == this) return;
    SetFamily(*kind->GetFamily());
    SetProxy(*kind->GetProxy());
    SetPreview(kind->GetPreview());
}
