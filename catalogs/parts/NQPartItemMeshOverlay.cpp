/*
 * Moves a mesh overlay between its fields, a property set and another item, with the base class
 * handling the shared part first. Write stores the four keys and those of the overrides as indices
 * into the companion list, so Read needs the same list to find them again. CopyFrom works through
 * the kind interface's getters and needs neither set nor list.
 */
#include "catalogs/parts/NQPartItemMeshOverlay.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"

void cNQPartItemMeshOverlay::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteUint32(set, "subtype", mSubtype);
    NQWriteGUID(set, "family", mFamily);
    NQWriteGUID(set, "skintone", mSkinTone);
    NQWriteGUID(set, "hairtone", mHairTone);
    NQWriteUint32(set, "category", mCategory);
    NQWriteUint32(set, "bin", mBin);
    WritePartKeyRefs({{"resource", &mResource}, {"shape", &mShape}, {"maskresource", &mMaskResource},
                      {"maskshape", &mMaskShape}},
                     set, keys);
    mOverrides.Write(set, keys);
}

void cNQPartItemMeshOverlay::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    NQReadUint32(set, "subtype", mSubtype);
    NQReadUint32(set, "bin", mBin);
    uint32_t value = 0;
    // The property has 32 bits and the field 16, so the high half is dropped: 0x00010080 becomes
    // 0x0080.
    if (NQReadUint32(set, "category", value)) mCategory = uint16_t(value);
    NQReadGUID(set, "family", mFamily);
    NQReadGUID(set, "skintone", mSkinTone);
    NQReadGUID(set, "hairtone", mHairTone);
    // "resource" stands first because its "resourcerestypeid" decides the form for all four; when
    // that is present, no index property is looked at.
    ReadPartKeyRefs({{"resource", &mResource}, {"shape", &mShape}, {"maskresource", &mMaskResource},
                     {"maskshape", &mMaskShape}},
                    set, keys, segment);
    mOverrides.Read(set, keys, segment);
    ExtendVersion1TeenAge();
}

void cNQPartItemMeshOverlay::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    if (!kind || kind.Get() == this) return;
    SetSubtype(kind->GetSubtype());
    SetFamily(*kind->GetFamily());
    SetBin(kind->GetBin());
    SetSkinTone(*kind->GetSkinTone());
    SetHairTone(*kind->GetHairTone());
    SetCategory(kind->GetCategory());
    SetResourceKey(kind->GetResourceKey());
    SetShapeKey(kind->GetShapeKey());
    SetMaskResourceKey(kind->GetMaskResourceKey());
    SetMaskShapeKey(kind->GetMaskShapeKey());
    tNQPartOverrides entries;
    kind->GetOverrides(entries);
    mOverrides.CopyFrom(entries);
}
